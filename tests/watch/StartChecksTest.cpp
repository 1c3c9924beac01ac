// The checks before monitoring starts: the first failing one names its field.

#include "core/settings/StartChecks.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// The minimal settings that pass every check. Each case changes one or two things from here.
StartSettings Valid() {
    StartSettings settings;
    settings.mail.smtpServer = "smtp.example.jp";
    settings.mail.pop3Server = "pop.example.jp";
    settings.mail.userId = "taro";
    settings.mail.password = "secret";
    settings.mail.mailAddress = "taro@example.jp";
    settings.mail.destinations[0] = "to@example.jp";
    settings.conditionRows = 1;
    return settings;
}

struct StartCase {
    const char* name;
    // Applied to a fresh copy of Valid, so the cases do not affect one another.
    std::function<void(StartSettings&)> change;
    const char* message;  // nullptr: monitoring may start
    // field and destination are compared only when a refusal is expected.
    StartField field = StartField::Smtp;
    int destination = 0;
};

// gtest prints a parameter with this function, so failure output shows the case name instead of
// the bytes of the std::function.
void PrintTo(const StartCase& row, std::ostream* out) {
    *out << row.name;
}

class StartChecksTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartChecksTest, NamesTheFirstFailingField) {
    const StartCase& row = GetParam();
    StartSettings settings = Valid();
    row.change(settings);
    const auto refusal = CheckStart(settings);
    if (row.message == nullptr) {
        // The streamed message is evaluated only when the expectation fails, that is, when refusal
        // holds a value.
        EXPECT_FALSE(refusal) << refusal->message;
        return;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, row.message);
    EXPECT_EQ(refusal->field, row.field);
    // destination counts from 0, so the third address reports 2.
    EXPECT_EQ(refusal->destination, row.destination);
}

// One message shared by every server field, so these cases are told apart by field alone.
const char* const kServers = "サーバー設定に不備があります.";
// "ァ" is 0x83 0x40 in CP932: its second byte is an at sign, but it holds none.
const std::string kNoAtSign =
    "taro\x83\x40"
    "example.jp";

INSTANTIATE_TEST_SUITE_P(
    Cases, StartChecksTest,
    testing::Values(
        StartCase{"valid", [](StartSettings&) {}, nullptr},
        StartCase{"no SMTP server", [](StartSettings& s) { s.mail.smtpServer.clear(); }, kServers,
                  StartField::Smtp},
        StartCase{"no password", [](StartSettings& s) { s.mail.password.clear(); }, kServers,
                  StartField::Password},
        StartCase{"OAuth2 needs no password, but a sign-in",
                  [](StartSettings& s) {
                      // With OAuth2 an empty password passes. The check then stops at the missing
                      // sign-in.
                      s.mail.password.clear();
                      s.mail.authMethod = AuthMethod::Google;
                      s.mail.oauthClientId = "client";
                  },
                  "OAuth2でサインインしていません. 「サインイン」を押してください.",
                  StartField::SignIn},
        StartCase{"OAuth2 without a client",
                  [](StartSettings& s) { s.mail.authMethod = AuthMethod::Google; },
                  "OAuth2のクライアントIDとエンドポイントが指定されていません.",
                  StartField::OAuthSettings},
        StartCase{"OAuth2 signed in",
                  [](StartSettings& s) {
                      s.mail.authMethod = AuthMethod::Google;
                      s.mail.oauthClientId = "client";
                      s.signedIn = true;
                  },
                  nullptr},
        StartCase{"a refused token endpoint",
                  [](StartSettings& s) {
                      s.mail.authMethod = AuthMethod::Google;
                      s.mail.oauthClientId = "client";
                      s.signedIn = true;
                      // The endpoint's refusal text is passed through unchanged as the message.
                      s.tokenEndpointRefusal = "refused";
                  },
                  "refused", StartField::OAuthSettings},
        StartCase{"an at sign only as a second byte",
                  [](StartSettings& s) { s.mail.mailAddress = kNoAtSign; }, kServers,
                  StartField::Mail},
        StartCase{"POP3 port out of range", [](StartSettings& s) { s.mail.pop3Port = 0; },
                  "POP3のポート番号 (1～65535) が不正です.", StartField::Pop3Port},
        StartCase{"SMTP login of its own without a password",
                  [](StartSettings& s) {
                      // A separate SMTP login needs its own password, which Valid leaves empty.
                      s.mail.smtpAuth = true;
                      s.mail.smtpAuthSameAsPop3 = false;
                      s.mail.smtpUserId = "smtp";
                  },
                  "SMTP認証のパスワードが指定されていません.", StartField::SmtpPassword},
        StartCase{"no destination", [](StartSettings& s) { s.mail.destinations[0].clear(); },
                  "通知/転送先アドレスを最低一つは登録してください.", StartField::Destination},
        StartCase{"the third destination wrong",
                  [](StartSettings& s) { s.mail.destinations[2] = "nowhere"; },
                  "通知/転送先アドレスが不正です.", StartField::Destination, 2},
        StartCase{"servers before conditions",
                  [](StartSettings& s) {
                      // Both a server field and the conditions are broken here. The server field
                      // is reported, so those checks run first.
                      s.conditionRows = 0;
                      s.mail.userId.clear();
                  },
                  kServers, StartField::Id},
        StartCase{"no condition", [](StartSettings& s) { s.conditionRows = 0; },
                  "条件が一件も指定されていません.", StartField::Keyword}));

// HoldsAscii treats a lead byte and the byte after it as one character, so a second byte is never
// matched.
TEST(HoldsAscii, SkipsTheSecondByteOfADoubleByteCharacter) {
    EXPECT_TRUE(HoldsAscii("a@b", '@'));
    EXPECT_FALSE(HoldsAscii("\x83\x40", '@'));  // ァ
    // The '@' after the two-byte pair is found.
    EXPECT_TRUE(HoldsAscii("\x83\x40@", '@'));
    EXPECT_FALSE(HoldsAscii("\x83", '@'));  // a lead byte at the end
}

}  // namespace
