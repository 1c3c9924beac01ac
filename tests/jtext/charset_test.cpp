/*
 * Tests the two charset conversions: ConvertCharset puts a substitute mark where input cannot be
 * converted, ConvertCharsetStrict returns nullopt for the whole text if any part fails, and both
 * throw UnknownCharset for a name the converter does not know.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "jtext/charset.h"

namespace jtext {
namespace {

struct CharsetCase {
    const char* name;
    std::string text;
    const char* from;
    std::string expected;  // CP932

    friend void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }
};

class ConvertCharsetTest : public testing::TestWithParam<CharsetCase> {};

TEST_P(ConvertCharsetTest, ConvertsToCp932) {
    const CharsetCase& c = GetParam();
    // Every parameterised case converts into CP932 with kGetaMark as the substitute; in the
    // expected bytes that mark shows as 0x81 0xAC.
    EXPECT_EQ(ConvertCharset(c.text, c.from, "CP932", kGetaMark), c.expected);
}

// A malformed byte and an unmappable character each give one mark, but a truncated sequence gives
// one per leftover byte: TruncatedSequenceBecomesGeta expects two marks for its two bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertCharsetTest,
    testing::Values(
        CharsetCase{"Empty", "", "UTF-8", ""},
        CharsetCase{"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC", "UTF-8", "\x93\xFA\x96\x7B"},
        // The JIS mapping's WAVE DASH and MINUS SIGN must land on the
        // characters a Windows user knows as ～ and －.
        CharsetCase{"WaveDash", "\xE3\x80\x9C", "UTF-8", "\x81\x60"},
        CharsetCase{"MinusSign", "\xE2\x88\x92", "UTF-8", "\x81\x7C"},
        CharsetCase{"UnmappableBecomesGeta", "a\xF0\x9F\x98\x80z", "UTF-8", "a\x81\xACz"},
        CharsetCase{"InvalidByteBecomesGeta", "a\xFFz", "UTF-8", "a\x81\xACz"},
        CharsetCase{"TruncatedSequenceBecomesGeta", "a\xE6\x97", "UTF-8", "a\x81\xAC\x81\xAC"},
        CharsetCase{"JisInput", "\x1B$BF|\x1B(Bx", "ISO-2022-JP", "\x93\xFAx"},
        CharsetCase{"EucJpWaveDash", "\xA1\xC1", "EUC-JP", "\x81\x60"}),
    [](const auto& info) { return std::string(info.param.name); });

// One failing character is enough for nullopt even after convertible text such as the leading "a";
// nothing partial is returned.
TEST(ConvertCharsetStrictTest, RefusesWhatCp932CannotHold) {
    EXPECT_EQ(ConvertCharsetStrict("\xE6\x97\xA5", "UTF-8", "CP932"), "\x93\xFA");
    EXPECT_EQ(ConvertCharsetStrict("a\xF0\x9F\x98\x80", "UTF-8", "CP932"), std::nullopt);
    EXPECT_EQ(ConvertCharsetStrict("a\xFF", "UTF-8", "CP932"), std::nullopt);
}

// An unknown name throws on either side of the conversion, never falling back to a mark or to
// nullopt.
TEST(ConvertCharsetTest, UnknownCharsetIsAnError) {
    EXPECT_FALSE(IsKnownCharset("X-NO-SUCH-CHARSET"));
    EXPECT_TRUE(IsKnownCharset("ISO-2022-JP"));
    EXPECT_THROW((void)ConvertCharset("a", "X-NO-SUCH-CHARSET", "CP932", kGetaMark),
                 UnknownCharset);
    EXPECT_THROW((void)ConvertCharsetStrict("a", "UTF-8", "X-NO-SUCH-CHARSET"), UnknownCharset);
}

TEST(ConvertCharsetStrictTest, ConvertsWholeTextOrGivesNothing) {
    EXPECT_EQ(ConvertCharsetStrict("\x82\xA0"
                                   "a\r\n",
                                   "CP932", "UTF-8"),
              "\xE3\x81\x82"
              "a\r\n");
    EXPECT_EQ(ConvertCharsetStrict("\xE3\x81\x82", "UTF-8", "CP932"), "\x82\xA0");
    // Empty input is a success with an empty string, distinct from nullopt.
    EXPECT_EQ(ConvertCharsetStrict("", "CP932", "UTF-8"), "");
    // A lead byte without its second byte, a byte that is no character, and a
    // character that Shift_JIS lacks.
    EXPECT_EQ(ConvertCharsetStrict("ab\x82", "CP932", "UTF-8"), std::nullopt);
    EXPECT_EQ(ConvertCharsetStrict("a\xA0", "CP932", "UTF-8"), std::nullopt);
    EXPECT_EQ(ConvertCharsetStrict("\xF0\x9F\x98\x80", "UTF-8", "CP932"), std::nullopt);
}

// 100000 ASCII bytes become 200000 in UTF-16LE, double the input, and must come back whole.
TEST(ConvertCharsetStrictTest, GrowsItsOutputAsNeeded) {
    const std::string ascii(100000, 'x');
    const auto wide = ConvertCharsetStrict(ascii, "UTF-8", "UTF-16LE");
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->size(), 200000u);
    EXPECT_EQ(ConvertCharsetStrict(*wide, "UTF-16LE", "UTF-8"), ascii);
}

}  // namespace
}  // namespace jtext
