#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "jtext/ascii.h"
#include "jtext/charset.h"
#include "jtext/charset_names.h"
#include "jtext/lines.h"
#include "jtext/sjis_lead_byte.h"
#include "jtext/trim.h"

namespace jtext {
namespace {

// --- Shift_JIS lead bytes ---------------------------------------------------

struct LeadCase {
    const char* name;
    unsigned char byte;
    bool lead;

    friend void PrintTo(const LeadCase& c, std::ostream* os) { *os << c.name; }
};

class SjisLeadByteTest : public testing::TestWithParam<LeadCase> {};

TEST_P(SjisLeadByteTest, Classifies) {
    EXPECT_EQ(IsSjisLeadByte(GetParam().byte), GetParam().lead);
    EXPECT_EQ(IsSjisLeadByte(static_cast<char>(GetParam().byte)), GetParam().lead);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SjisLeadByteTest,
    testing::Values(LeadCase{"Nul", 0x00, false}, LeadCase{"AsciiA", 'A', false},
                    LeadCase{"Del", 0x7F, false}, LeadCase{"Byte80", 0x80, false},
                    LeadCase{"FirstOfLowRange", 0x81, true}, LeadCase{"Kanji88", 0x88, true},
                    LeadCase{"LastOfLowRange", 0x9F, true}, LeadCase{"ByteA0", 0xA0, false},
                    LeadCase{"FirstHalfKana", 0xA1, false}, LeadCase{"LastHalfKana", 0xDF, false},
                    LeadCase{"FirstOfHighRange", 0xE0, true}, LeadCase{"UserDefinedF0", 0xF0, true},
                    LeadCase{"LastOfHighRange", 0xFC, true}, LeadCase{"FD", 0xFD, false},
                    LeadCase{"FE", 0xFE, false}, LeadCase{"FF", 0xFF, false}),
    [](const testing::TestParamInfo<LeadCase>& info) { return std::string(info.param.name); });

// Why 0xFD-0xFF are no lead bytes for anyone: code page 932 begins no
// character with them, whatever byte follows, so reading one as the first
// half of a pair never yields a character.
TEST(SjisLeadByteTest, Cp932HasNoCharacterStartingAtFdToFf) {
    for (int first = 0xFD; first <= 0xFF; ++first) {
        for (int second = 0x00; second <= 0xFF; ++second) {
            const std::string pair{static_cast<char>(first), static_cast<char>(second)};
            EXPECT_FALSE(ConvertCharsetStrict(pair, "CP932", "UTF-8").has_value())
                << std::hex << first << ' ' << second;
        }
    }
}

// --- ASCII lower case -------------------------------------------------------

struct LowerCase {
    const char* name;
    std::string text;
    std::string expected;

    friend void PrintTo(const LowerCase& c, std::ostream* os) { *os << c.name; }
};

class AsciiLowerTest : public testing::TestWithParam<LowerCase> {};

TEST_P(AsciiLowerTest, LowersAsciiLettersOnly) {
    EXPECT_EQ(AsciiLower(GetParam().text), GetParam().expected);
    for (std::size_t i = 0; i < GetParam().text.size(); ++i) {
        EXPECT_EQ(AsciiLower(GetParam().text[i]), GetParam().expected[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AsciiLowerTest,
    testing::Values(LowerCase{"Empty", "", ""}, LowerCase{"Letters", "AZaz", "azaz"},
                    LowerCase{"CharsetName", "Shift_JIS", "shift_jis"},
                    LowerCase{"NeighboursOfTheLetters", "@[`{", "@[`{"},
                    LowerCase{"DigitsAndPunctuation", "ISO-2022-JP", "iso-2022-jp"},
                    // The second byte of ア (0x83 0x41) looks like 'A'; a fold of the
                    // whole text lowers it all the same, which is why callers that hold
                    // Shift_JIS skip double-byte characters themselves.
                    LowerCase{"SecondByteOfKatakanaA", "\x83\x41", "\x83\x61"},
                    LowerCase{"HighBytesStay", "\xC1\xDA\xE1\xFF", "\xC1\xDA\xE1\xFF"},
                    LowerCase{"Nul", std::string("A\0B", 3), std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<LowerCase>& info) { return std::string(info.param.name); });

// --- Lines ------------------------------------------------------------------

struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> lines;  // text, ending

    friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
};

class ForEachLineTest : public testing::TestWithParam<LinesCase> {};

TEST_P(ForEachLineTest, SplitsAtEveryBreak) {
    std::vector<std::pair<std::string, std::string>> lines;
    ForEachLine(GetParam().text, [&](const TextLine& line) {
        lines.emplace_back(std::string(line.text), std::string(line.ending));
    });
    EXPECT_EQ(lines, GetParam().lines);
}

using Lines = std::vector<std::pair<std::string, std::string>>;

INSTANTIATE_TEST_SUITE_P(
    Cases, ForEachLineTest,
    testing::Values(
        LinesCase{"Empty", "", {}}, LinesCase{"NoBreak", "abc", Lines{{"abc", ""}}},
        LinesCase{"Lf", "a\nb", Lines{{"a", "\n"}, {"b", ""}}},
        LinesCase{"Cr", "a\rb", Lines{{"a", "\r"}, {"b", ""}}},
        LinesCase{"CrLf", "a\r\nb", Lines{{"a", "\r\n"}, {"b", ""}}},
        LinesCase{"FinalBreakStartsNoLine", "a\r\n", Lines{{"a", "\r\n"}}},
        LinesCase{"OnlyABreak", "\n", Lines{{"", "\n"}}},
        LinesCase{"LfCrIsTwoBreaks", "a\n\rb", Lines{{"a", "\n"}, {"", "\r"}, {"b", ""}}},
        LinesCase{"MixedEmptyLines", "\r\r\n\n", Lines{{"", "\r"}, {"", "\r\n"}, {"", "\n"}}},
        LinesCase{"CrAtTheEnd", "a\r", Lines{{"a", "\r"}}},
        LinesCase{"NulAndShiftJisStay", std::string("\x82\xA0\0\x8D\r\n", 6),
                  Lines{{std::string("\x82\xA0\0\x8D", 4), "\r\n"}}}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

TEST(LineAtTest, StartsInTheMiddle) {
    const TextLine line = LineAt("ab\r\ncd\n", 4);
    EXPECT_EQ(line.text, "cd");
    EXPECT_EQ(line.ending, "\n");
}

// --- Trimming control bytes -------------------------------------------------

struct ControlTrimCase {
    const char* name;
    std::string text;
    std::string expected;

    friend void PrintTo(const ControlTrimCase& c, std::ostream* os) { *os << c.name; }
};

class TrimControlBytesTest : public testing::TestWithParam<ControlTrimCase> {};

TEST_P(TrimControlBytesTest, Trims) {
    EXPECT_EQ(TrimControlBytes(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimControlBytesTest,
    testing::Values(ControlTrimCase{"Empty", "", ""},
                    ControlTrimCase{"OnlyControls", " \t\r\n", ""},
                    ControlTrimCase{"BothEnds", " \t a b \r\n", "a b"},
                    ControlTrimCase{"NulAndByte01", std::string("\0\x01x\0", 4), "x"},
                    ControlTrimCase{"InnerControlsStay", "a\tb\r\nc", "a\tb\r\nc"},
                    ControlTrimCase{"DelStays", "\x7Fx\x7F", "\x7Fx\x7F"},
                    ControlTrimCase{"FullWidthSpaceStays", "\x81\x40x\x81\x40",
                                    "\x81\x40x\x81\x40"},
                    ControlTrimCase{"DoubleByteEndStays", " \x82\xA0 ", "\x82\xA0"}),
    [](const testing::TestParamInfo<ControlTrimCase>& info) {
        return std::string(info.param.name);
    });

// --- Japanese charset names -------------------------------------------------

struct FamilyCase {
    const char* name;
    std::string charset;
    CharsetFamily family;

    friend void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }
};

class CharsetFamilyTest : public testing::TestWithParam<FamilyCase> {};

TEST_P(CharsetFamilyTest, Names) {
    EXPECT_EQ(CharsetFamilyOf(GetParam().charset), GetParam().family);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetFamilyTest,
    testing::Values(FamilyCase{"UsAscii", "US-ASCII", CharsetFamily::kAscii},
                    FamilyCase{"AnsiName", "ANSI_X3.4-1968", CharsetFamily::kAscii},
                    FamilyCase{"Jis", "ISO-2022-JP", CharsetFamily::kIso2022Jp},
                    FamilyCase{"JisIanaAlias", "csISO2022JP", CharsetFamily::kIso2022Jp},
                    // The extensions are converted by iconv in a body; the header decoder
                    // picks them out by their prefix on its own.
                    FamilyCase{"JisExtension", "iso-2022-jp-2", CharsetFamily::kOther},
                    FamilyCase{"Euc", "EUC-JP", CharsetFamily::kEucJp},
                    FamilyCase{"EucIanaAlias", "csEUCPkdFmtJapanese", CharsetFamily::kEucJp},
                    FamilyCase{"ShiftJis", "Shift_JIS", CharsetFamily::kShiftJis},
                    FamilyCase{"Windows31j", "Windows-31J", CharsetFamily::kShiftJis},
                    FamilyCase{"Cp932", "CP932", CharsetFamily::kShiftJis},
                    FamilyCase{"Ms932", "MS932", CharsetFamily::kShiftJis},
                    FamilyCase{"XMsCp932", "x-ms-cp932", CharsetFamily::kShiftJis},
                    FamilyCase{"Docomo", "X-SJIS-DOCOMO", CharsetFamily::kShiftJis},
                    FamilyCase{"Kddi", "x-sjis-kddi", CharsetFamily::kShiftJis},
                    FamilyCase{"Softbank", "x-sjis-softbank", CharsetFamily::kShiftJis},
                    FamilyCase{"Utf8", "UTF-8", CharsetFamily::kOther},
                    FamilyCase{"Latin1", "iso-8859-1", CharsetFamily::kOther},
                    FamilyCase{"Empty", "", CharsetFamily::kOther},
                    FamilyCase{"NoTrimming", "shift_jis ", CharsetFamily::kOther},
                    FamilyCase{"NoPrefixMatch", "shift_jisx0213", CharsetFamily::kOther}),
    [](const testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

// The table joins the body conversion's list and the header decoder's. What
// that joining does to each name new to one side:
//
// - x-sjis-docomo, x-sjis-kddi, x-sjis-softbank, new to the body: a body so
//   labelled went to iconv, which does not know the names, and so fell back
//   to the code detection; now it goes to the detection at once. Same text.
// - ms932, new to the header decoder: iconv reads it as an alias of CP932,
//   the name the decoder now hands over. Same text.
// - x-ms-cp932, new to the header decoder: iconv does not know it, so an
//   encoded word labelled so used to stay as written; now it is decoded as
//   CP932. The one name whose text changes.
TEST(CharsetFamilyTest, NamesNewToOneSide) {
    for (const char* name : {"x-sjis-docomo", "x-sjis-kddi", "x-sjis-softbank", "x-ms-cp932"}) {
        EXPECT_FALSE(IsKnownCharset(name)) << name;
    }
    const std::string necAndIbm = "\x87\x40\x87\x8A\xFA\x40\x5C\x7E";  // ①㈱ⅰ\~
    EXPECT_EQ(ConvertCharset(necAndIbm, "ms932", "UTF-8", "?"),
              ConvertCharset(necAndIbm, "CP932", "UTF-8", "?"));
}

}  // namespace
}  // namespace jtext
