/*
 * Checks the mails built by ComposeNotification and ComposeForward, and the TrimControlBytes
 * helper. Bodies are read back by converting the JIS body to Shift_JIS and splitting at CR, since
 * lines end in CR alone and the body must stay 7-bit. Subjects are read with DecodeJisHeader after
 * checking that they start as an ISO-2022-JP encoded word. The sender passes through as given, and
 * no header may keep a CR or LF from its inputs.
 */
#include "core/pass/MailComposer.h"

#include <gtest/gtest.h>

#include "jtext/jconvert.h"
#include "tests/pass/MimeDecode.h"
#include "tests/pass/SjisText.h"

namespace {

// The rule drawn above and below the publisher footer.
const std::string kHyphens(35, '-');

TEST(MailComposerTest, NotificationHasItsSixteenLines) {
    const PublisherFooter footer{"Publisher", "https://publisher.example/"};
    const ComposedMail mail =
        ComposeNotification(Sjis("会議の件"), Sjis("\"山田\" <yamada@example.jp>"), Sjis("会議"),
                            "20260305091500", "watch@example.jp", footer);

    const std::vector<std::string> expected = {
        Sjis("「会議」を含む"),
        Sjis("次のメールが届いています"),
        "",
        Sjis("件名: 会議の件"),
        Sjis("差出人: \"山田\" <yamada@example.jp>"),
        Sjis("日付: 2026/03/05 09:15:00"),
        "",
        "",
        "",
        "",
        kHyphens,
        Sjis("オルベリン"),
        "Publisher",
        "https://publisher.example/",
        kHyphens,
        "",
    };
    // Converted back to Shift_JIS before splitting so the lines compare with Sjis literals; the
    // final empty entry means the body ends with an empty line after the closing rule.
    EXPECT_EQ(SplitAtCr(jtext::JisToSjis(mail.body)), expected);
    EXPECT_EQ(mail.body.find('\n'), std::string::npos);
    for (char c : mail.body) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "the body goes out as 7-bit JIS";
    }
    EXPECT_EQ(DecodeJisHeader(mail.subject), Sjis("【メール受信通知】会議"));
    // rfind at position 0 only matches a prefix, so the subject must start with the encoded word.
    EXPECT_EQ(mail.subject.rfind("=?ISO-2022-JP?B?", 0), 0u);
    EXPECT_EQ(mail.sender, "watch@example.jp");
}

TEST(MailComposerTest, NotificationKeepsTheKeywordUntrimmed) {
    const ComposedMail mail =
        ComposeNotification("s", "a@b", " key ", "20260305091500", "w@x", PublisherFooter{});
    // Unlike forwarded lines, the keyword is quoted with its spaces.
    EXPECT_EQ(SplitAtCr(jtext::JisToSjis(mail.body)).front(), Sjis("「 key 」を含む"));
}

TEST(MailComposerTest, ForwardQuotesTheBodyTrimmedLineByLine) {
    const std::vector<std::string> bodyList = {"  indented", "\ttabbed\t ", "", ".dot",
                                               Sjis("　全角　")};
    const ComposedMail mail =
        ComposeForward(Sjis("打合せ"), "a@example.jp", bodyList, "watch@example.jp");
    const std::vector<std::string> expected = {
        "a@example.jp wrote:", "", "indented", "tabbed", "", ".dot", Sjis("　全角　")};
    EXPECT_EQ(SplitAtCr(jtext::JisToSjis(mail.body)), expected);
    EXPECT_EQ(DecodeJisHeader(mail.subject), Sjis("Fw: 打合せ"));
}

TEST(MailComposerTest, ForwardOfAnEmptyBodyIsTwoLines) {
    const ComposedMail mail = ComposeForward("s", "a@example.jp", {}, "w@x");
    // An empty body still gives the "wrote:" line and one empty line, each closed by a CR.
    EXPECT_EQ(mail.body, "a@example.jp wrote:\r\r");
    EXPECT_EQ(SplitAtCr(mail.body), (std::vector<std::string>{"a@example.jp wrote:", ""}));
}

TEST(MailComposerTest, LineBreaksNeverReachAHeader) {
    // CR or LF copied from the subject or sender would start new header lines; the composed
    // headers must hold none.
    const ComposedMail mail = ComposeForward("a\r\nBcc: x@evil", "s", {}, "w@x\nBcc: y@evil");
    EXPECT_EQ(mail.subject.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(mail.sender.find_first_of("\r\n"), std::string::npos);
}

struct TrimCase {
    const char* name;
    std::string in;
    std::string out;
};

class TrimControlBytesTest : public testing::TestWithParam<TrimCase> {};

// Bytes 0x00 to 0x20 go from both ends only; bytes above that stay wherever they are.
TEST_P(TrimControlBytesTest, StripsBytesUpToSpace) {
    EXPECT_EQ(TrimControlBytes(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimControlBytesTest,
    testing::Values(TrimCase{"Empty", "", ""}, TrimCase{"OnlyBlanks", " \t\r\n", ""},
                    TrimCase{"NulAndControls", std::string("\0\x01x\x1f", 4), "x"},
                    TrimCase{"InnerBlanksStay", " a b ", "a b"},
                    TrimCase{"FullWidthSpaceStays", "\x81\x40x\x81\x40", "\x81\x40x\x81\x40"},
                    TrimCase{"HighBytesStay", "\xA0\xB1", "\xA0\xB1"}),
    [](const testing::TestParamInfo<TrimCase>& info) { return info.param.name; });

}  // namespace
