// A server's bytes put into a reason: UTF-8 stays, CP932 is read as such,
// anything else becomes U+FFFD, and the secrets of a scope are hidden in the
// bytes before they are read.
#include "mail/ReasonText.h"

#include <gtest/gtest.h>

#include <string>

#include "mail/Secrets.h"

namespace mail::reason {
namespace {

struct BytesCase {
    const char* name;
    std::string bytes;
    std::string text;  // UTF-8
};

TEST(ReasonUtf8Text, KeepsUtf8ReadsCp932AndMarksTheRest) {
    const BytesCase cases[] = {
        {"Ascii", "-ERR [AUTH] failed", "-ERR [AUTH] failed"},
        {"Utf8", "-ERR 認証に失敗", "-ERR 認証に失敗"},
        {"Cp932", "-ERR \x94\x46\x8f\xd8\x82\xc9\x8e\xb8\x94\x73", "-ERR 認証に失敗"},
        {"Cp932HalfWidthKana", "\xb4\xd7\xb0", "ｴﾗｰ"},
        // An overlong form is no UTF-8: these two bytes are ﾀｯ in CP932.
        {"OverlongSlashReadAsCp932", "\xc0\xaf", "ﾀｯ"},
        {"NeitherUtf8NorCp932",
         "a\xff"
         "b",
         "a\uFFFDb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8Text(c.bytes), c.text);
    }
}

TEST(ReasonIsUtf8, TakesOnlyWellFormedUtf8) {
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"Empty", "", true},
        {"FourBytes", "\xf0\x9f\x98\x80", true},
        {"LastCharacter", "\xf4\x8f\xbf\xbf", true},
        {"Overlong", "\xc0\xaf", false},
        {"OverlongThreeBytes", "\xe0\x80\xaf", false},
        {"Surrogate", "\xed\xa0\x80", false},
        {"BeyondUnicode", "\xf4\x90\x80\x80", false},
        {"Cut", "ok \xe8\xaa", false},
        {"LoneContinuation", "\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8);
    }
}

TEST(ReasonServerReply, HidesTheSecretsOfEveryScopeBeforeReading) {
    Secrets outer;
    outer.Add("ya29.token");
    EXPECT_EQ(ServerReply("535 \x82ya29.token"), "サーバーの応答:535 Ｚa29.token")
        << "no scope, nothing hidden";
    {
        const HidingSecrets hidingOuter(outer);
        Secrets inner;
        const HidingSecrets hidingInner(inner);
        inner.Add("Pw-7");  // added after the scope began: counts all the same
        EXPECT_EQ(ServerReply("535 \x82ya29.token Pw-7"),
                  "サーバーの応答:535 \uFFFD[hidden] [hidden]");
    }
    EXPECT_EQ(ServerReply("535 ya29.token"), "サーバーの応答:535 ya29.token") << "scopes ended";
}

}  // namespace
}  // namespace mail::reason
