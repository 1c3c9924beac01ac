/*
 * BodyTexts turns a message's text into Shift_JIS strings, one per entry, and these tests pin how.
 * Each text part becomes one entry. The part is converted from its declared charset, or from a
 * detected one when the charset is empty or unknown. Characters it cannot map become 〓, line ends
 * become CRLF with a final CRLF added, and non-text parts are skipped. When a message holds
 * bodyLines instead, each line is converted on its own into one entry and gets no line end.
 */
#include "core/pass/BodyTexts.h"

#include <gtest/gtest.h>

#include "jtext/charset.h"
#include "mail/Message.h"
#include "tests/pass/SjisText.h"

namespace {

// Every part is text/plain; isText alone decides whether BodyTexts treats it as text.
mail::MessagePart Part(std::string charset, std::string content, bool isText = true) {
    mail::MessagePart part;
    part.contentType = "text/plain";
    part.charset = std::move(charset);
    part.isText = isText;
    part.content = std::move(content);
    return part;
}

// Produces the ISO-2022-JP bytes of UTF-8 text, with "?" for anything that cannot be encoded.
std::string Jis(std::string_view utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "ISO-2022-JP", "?");
}

struct PartCase {
    const char* name;
    mail::MessagePart part;
    std::string expected;  // Shift_JIS
};

class BodyPartTest : public testing::TestWithParam<PartCase> {};

TEST_P(BodyPartTest, TextPartBecomesOneShiftJisEntry) {
    mail::Message message;
    message.parts = {GetParam().part};
    EXPECT_EQ(BodyTexts(message), std::vector<std::string>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, BodyPartTest,
    testing::Values(
        PartCase{"IsoJp", Part("ISO-2022-JP", Jis("会議\n資料")), Sjis("会議\r\n資料\r\n")},
        PartCase{"Undeclared", Part("", Jis("会議")), Sjis("会議\r\n")},
        PartCase{"ShiftJisStays", Part("Shift_JIS", Sjis("会議\r\n")), Sjis("会議\r\n")},
        PartCase{"Utf8", Part("UTF-8", "会議\r\n資料"), Sjis("会議\r\n資料\r\n")},
        PartCase{"Utf8UpperAndLowerCase", Part("utf-8", "会議"), Sjis("会議\r\n")},
        PartCase{"Utf8UnmappableIsGeta", Part("UTF-8", "a\xF0\x9F\x98\x80z"), Sjis("a〓z\r\n")},
        PartCase{"Latin1", Part("ISO-8859-1", "caf\xE9!"), Sjis("caf〓!\r\n")},
        PartCase{"Utf8InvalidByteIsGeta", Part("UTF-8", "a\xFFz"), Sjis("a〓z\r\n")},
        PartCase{"Latin1GrowsToDoubleBytes", Part("ISO-8859-1", std::string(40, '\xA7')),
                 [] {
                     std::string text;
                     for (int i = 0; i < 40; ++i) {
                         text += Sjis("§");
                     }
                     return text + "\r\n";
                 }()},
        PartCase{"UnknownCharsetIsDetected", Part("x-no-such-charset", Jis("会議")),
                 Sjis("会議\r\n")},
        PartCase{"BareCrAndLfBecomeCrLf", Part("us-ascii", "a\rb\nc\r\n\r\nd"),
                 "a\r\nb\r\nc\r\n\r\nd\r\n"},
        PartCase{"EmptyPart", Part("UTF-8", ""), ""}),
    [](const testing::TestParamInfo<PartCase>& info) { return info.param.name; });

TEST(BodyTextsTest, OnlyTextPartsInMessageOrder) {
    mail::Message message;
    // The middle part is not text, so only the first and third give entries, in their original
    // order.
    message.parts = {Part("us-ascii", "plain"), Part("", "PK\x03\x04", false),
                     Part("UTF-8", "<p>html</p>")};
    EXPECT_EQ(BodyTexts(message), (std::vector<std::string>{"plain\r\n", "<p>html</p>\r\n"}));
}

TEST(BodyTextsTest, AttachmentOnlyGivesNoText) {
    mail::Message message;
    message.parts = {Part("", "GIF89a", false)};
    EXPECT_TRUE(BodyTexts(message).empty());
}

struct LinesCase {
    const char* name;
    std::string charset;
    std::vector<std::string> lines;
    std::vector<std::string> expected;
};

class BodyLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(BodyLinesTest, EachLineBecomesOneShiftJisEntry) {
    mail::Message message;
    message.bodyLines = GetParam().lines;
    message.bodyCharset = GetParam().charset;
    EXPECT_EQ(BodyTexts(message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, BodyLinesTest,
    testing::Values(
        LinesCase{
            "Utf8", "UTF-8", {"会議", "", "a\xF0\x9F\x98\x80"}, {Sjis("会議"), "", Sjis("a〓")}},
        LinesCase{"IsoJpDeclared", "iso-2022-jp", {Jis("会議")}, {Sjis("会議")}},
        LinesCase{"UnknownCharsetIsDetected", "x-unknown", {Jis("会議")}, {Sjis("会議")}}),
    [](const testing::TestParamInfo<LinesCase>& info) { return info.param.name; });

// A line in one charset and a line already in Shift_JIS, in the same message, are each handled on
// their own; the empty line stays empty.
TEST(BodyTextsTest, BodyLinesAreConvertedOneByOne) {
    mail::Message message;
    message.bodyLines = {Jis("会議"), "", "plain", Sjis("資料")};
    EXPECT_EQ(BodyTexts(message),
              (std::vector<std::string>{Sjis("会議"), "", "plain", Sjis("資料")}));
}

}  // namespace
