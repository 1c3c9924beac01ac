/*
 * Tests the whole-text conversions among Shift_JIS, EUC-JP and JIS, the step that turns a
 * half-width katakana with an optional voiced or semi-voiced mark into one full-width JIS pair,
 * the byte-pair arithmetic against its lookup tables, and Base64Encode. The whole-text cases run
 * through one parameterised test; their expected outputs show that a trailing incomplete character
 * is dropped rather than reported.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "jtext/jconvert.h"
#include "jtext/pair_tables.h"
#include "tests/jtext/test_support.h"

namespace jtext {
namespace {

using test::ToHex;

using Conversion = std::function<std::string(std::string_view)>;

// convert accepts any string_view-to-string function, so all six whole-text conversions share one
// test; each instantiation has its own prefix, which lets FinalLeadByteDropped appear under both
// SjisToJisCases and EucToJisCases.
struct ConversionCase {
    const char* name;
    Conversion convert;
    std::string input;
    std::string expected;

    friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
};

class WholeTextConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(WholeTextConversionTest, GivesBytes) {
    const ConversionCase& c = GetParam();
    const std::string result = c.convert(c.input);
    EXPECT_EQ(ToHex(result), ToHex(c.expected));
}

// SjisToJis opens each double-byte run with ESC $ B and closes it with ESC ( J before ASCII, a
// line break or the end; half-width kana join that run as full-width characters, taking a
// following mark in only where that form exists, and a mark so taken is not used again.
INSTANTIATE_TEST_SUITE_P(
    SjisToJisCases, WholeTextConversionTest,
    testing::Values(
        ConversionCase{"Empty", SjisToJis, "", ""},
        // 表示: the trail byte 0x5C belongs to the pair, it is no backslash
        ConversionCase{"TrailByte5C", SjisToJis, "\x95\x5C\x8E\xA6", "\x1B$BI=<(\x1B(J"},
        ConversionCase{"AsciiThenKanji", SjisToJis, "Hello \x90\xA2\x8A\x45",
                       "Hello \x1B$B@$3&\x1B(J"},
        ConversionCase{"ReturnsBeforeLineBreaks", SjisToJis, "\x82\xA0\r\n\x82\xA2",
                       "\x1B$B$\"\x1B(J\r\n\x1B$B$$\x1B(J"},
        ConversionCase{"KaPlusVoicedMark", SjisToJis, "\xB6\xDE", "\x1B$B%,\x1B(J"},
        ConversionCase{"HaPlusSemiVoicedMark", SjisToJis, "\xCA\xDF", "\x1B$B%Q\x1B(J"},
        ConversionCase{"UPlusVoicedMarkIsVu", SjisToJis, "\xB3\xDE", "\x1B$B%t\x1B(J"},
        ConversionCase{"APlusVoicedMarkStaysTwo", SjisToJis, "\xB1\xDE", "\x1B$B%\"!+\x1B(J"},
        ConversionCase{"KaPlusSemiVoicedMarkStaysTwo", SjisToJis, "\xB6\xDF", "\x1B$B%+!,\x1B(J"},
        ConversionCase{"MarkAfterMarkStaysTwo", SjisToJis, "\xDE\xDE", "\x1B$B!+!+\x1B(J"},
        ConversionCase{"MergedMarkIsConsumed", SjisToJis, "\xC4\xDE\xDE", "\x1B$B%I!+\x1B(J"},
        ConversionCase{"KanaBeforeKanjiSharesMode", SjisToJis, "\xB1\x88\x9F", "\x1B$B%\"0!\x1B(J"},
        ConversionCase{"FinalLeadByteDropped", SjisToJis, "a\x82\xA0\x82", "a\x1B$B$\"\x1B(J"},
        ConversionCase{"OnlyLeadByteDropped", SjisToJis, "a\x82", "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike SjisToJis, EucToJis leaves output in double-byte mode when the text ends there. A mark is
// merged only with its own 0x8E, and a 0x8E before a non-kana byte is dropped, that byte then
// written as ASCII.
INSTANTIATE_TEST_SUITE_P(
    EucToJisCases, WholeTextConversionTest,
    testing::Values(
        ConversionCase{"EndsInDoubleByteMode", EucToJis, "\xC6\xFC\xCB\xDC", "\x1B$BF|K\\"},
        ConversionCase{"HalfKanaMerged", EucToJis, "\x8E\xB6\x8E\xDE\x8E\xCA\x8E\xDF",
                       "\x1B$B%,%Q"},
        ConversionCase{"ReturnsBeforeAscii", EucToJis, "\xA4\xA2\nx", "\x1B$B$\"\x1B(J\nx"},
        ConversionCase{"MarkWithoutSingleShiftNotMerged", EucToJis, "\x8E\xB6\xDE\xA1",
                       "\x1B$B%+^!"},
        ConversionCase{"SingleShiftBeforeNonKanaDropped", EucToJis, "\xA4\xA2\x8E\x41\xA4\xA2",
                       "\x1B$B$\"\x1B(JA\x1B$B$\""},
        ConversionCase{"FinalSingleShiftDropped", EucToJis, "a\x8E", "a"},
        ConversionCase{"FinalLeadByteDropped", EucToJis, "\xA4\xA2\xA4", "\x1B$B$\""}),
    [](const auto& info) { return std::string(info.param.name); });

// JisToSjis picks the mode from the escape's second byte alone, '$' for double-byte and '(' for
// single-byte, ignores other escapes such as ESC . A, and drops an escape or odd byte cut off at
// the end. In double-byte mode it pairs even CR LF, while JisToEuc passes control bytes through
// and keeps an odd final control byte.
INSTANTIATE_TEST_SUITE_P(
    FromJisCases, WholeTextConversionTest,
    testing::Values(
        ConversionCase{"ToSjisEndsWithLastCharacter", JisToSjis, "\x1B$B$\"\x1B(B", "\x82\xA0"},
        ConversionCase{"ToSjisSwitchesTwice", JisToSjis, "a\x1B(B\x1B$B$\"\x1B(Jb",
                       "a\x82\xA0"
                       "b"},
        ConversionCase{"ToSjisThirdByteNotExamined", JisToSjis, "\x1B$X$\"\x1B(I$\"",
                       "\x82\xA0$\""},
        ConversionCase{"ToSjisOtherEscapeKeepsMode", JisToSjis, "\x1B$B$\"\x1B.A$\"",
                       "\x82\xA0\x82\xA0"},
        ConversionCase{"ToSjisEscapeCutOffAtEnd", JisToSjis, "a\x1B$", "a"},
        ConversionCase{"ToSjisLoneEscAtEnd", JisToSjis, "a\x1B", "a"},
        ConversionCase{"ToSjisLineBreakInDoubleByteModeIsPaired", JisToSjis, "\x1B$B\r\n\x1B(B",
                       "\x77\x29"},
        ConversionCase{"ToSjisOddFinalByteDropped", JisToSjis, "\x1B$B$\"$", "\x82\xA0"},
        ConversionCase{"ToEucSetsTopBit", JisToEuc, "x\x1B$BF|\x1B(Jy", "x\xC6\xFCy"},
        ConversionCase{"ToEucKeepsControlsInDoubleByteMode", JisToEuc, "\x1B$B$\"\r\n$\"",
                       "\xA4\xA2\r\n\xA4\xA2"},
        ConversionCase{"ToEucEscapeCutOffAtEnd", JisToEuc, "\x1B$B$\"\x1B(", "\xA4\xA2"},
        ConversionCase{"ToEucOddFinalByteDropped", JisToEuc, "\x1B$B$\"$", "\xA4\xA2"},
        ConversionCase{"ToEucOddFinalControlKept", JisToEuc, "\x1B$B$\"\n", "\xA4\xA2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Half-width kana stay half-width, gaining or losing the 0x8E prefix; bytes that start no EUC-JP
// character pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    SjisEucCases, WholeTextConversionTest,
    testing::Values(
        ConversionCase{"SjisToEucKeepsHalfKana", SjisToEuc, "\xB6", "\x8E\xB6"},
        ConversionCase{"SjisToEucKanji", SjisToEuc, "a\x93\xFA\x96\x7B", "a\xC6\xFC\xCB\xDC"},
        ConversionCase{"SjisToEucFinalLeadDropped", SjisToEuc, "a\x93", "a"},
        ConversionCase{"EucToSjisKeepsHalfKana", EucToSjis, "\x8E\xB6", "\xB6"},
        ConversionCase{"EucToSjisKanji", EucToSjis, "\xC6\xFC\xCB\xDCz", "\x93\xFA\x96\x7Bz"},
        ConversionCase{"EucToSjisSingleBytes", EucToSjis, "\x80\xFF", "\x80\xFF"},
        ConversionCase{"EucToSjisFinalSingleShiftDropped", EucToSjis, "a\x8E", "a"},
        ConversionCase{"EucToSjisFinalLeadDropped", EucToSjis, "a\xC6", "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// Telling rows of the half-width katakana table: the row changes between
// symbols (row 1) and katakana (row 5).
struct KanaCase {
    unsigned char kana;
    BytePair jis;

    // The suite has no name generator, so instances are numbered; this prints the kana byte in hex
    // to tell a failing case apart.
    friend void PrintTo(const KanaCase& c, std::ostream* os) {
        *os << ToHex({reinterpret_cast<const char*>(&c.kana), 1});
    }
};

class HalfKanaTableTest : public testing::TestWithParam<KanaCase> {};

// A kana with nothing after it must give its pair and set next to 1, just past the one byte read.
TEST_P(HalfKanaTableTest, GivesFullWidthCode) {
    const std::string text(1, static_cast<char>(GetParam().kana));
    const auto converted = SjisKanaToJis(text, 0);
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(converted->jis, GetParam().jis);
    EXPECT_EQ(converted->next, 1U);
}

INSTANTIATE_TEST_SUITE_P(TellingRows, HalfKanaTableTest,
                         testing::Values(KanaCase{0xA1, {0x21, 0x23}}, KanaCase{0xA2, {0x21, 0x56}},
                                         KanaCase{0xA5, {0x21, 0x26}}, KanaCase{0xA6, {0x25, 0x72}},
                                         KanaCase{0xA7, {0x25, 0x21}}, KanaCase{0xAF, {0x25, 0x43}},
                                         KanaCase{0xB0, {0x21, 0x3C}}, KanaCase{0xB1, {0x25, 0x22}},
                                         KanaCase{0xC2, {0x25, 0x44}}, KanaCase{0xDC, {0x25, 0x6F}},
                                         KanaCase{0xDD, {0x25, 0x73}}, KanaCase{0xDE, {0x21, 0x2B}},
                                         KanaCase{0xDF, {0x21, 0x2C}}));

// For every kana from 0xA1 to 0xDF with each mark, next is 2 when the mark was taken into the kana
// and 1 when it is left for the following call.
TEST(KanaToJisTest, MergesOnlyWhereVoicedFormExists) {
    // ｶ-ﾄ and ﾊ-ﾎ take ﾞ; ﾊ-ﾎ also take ﾟ; ｳﾞ is ヴ. Nothing else merges.
    for (int kana = 0xA1; kana <= 0xDF; ++kana) {
        for (const unsigned char mark : {0xDE, 0xDF}) {
            const std::string text{static_cast<char>(kana), static_cast<char>(mark)};
            const bool voiced =
                kana == 0xB3 || (kana >= 0xB6 && kana <= 0xC4) || (kana >= 0xCA && kana <= 0xCE);
            const bool semiVoiced = kana >= 0xCA && kana <= 0xCE;
            const bool merges = mark == 0xDE ? voiced : semiVoiced;
            const auto converted = SjisKanaToJis(text, 0);
            ASSERT_TRUE(converted.has_value());
            EXPECT_EQ(converted->next, merges ? 2U : 1U) << kana << " " << int{mark};
            const auto alone = SjisKanaToJis(text.substr(0, 1), 0);
            // For a merged kana other than ｳ the second JIS byte is the plain kana's plus 1 with ﾞ
            // or plus 2 with ﾟ; ｳﾞ is checked only for being merged.
            if (merges && kana != 0xB3) {
                EXPECT_EQ(converted->jis.second, alone->jis.second + (mark == 0xDE ? 1 : 2));
            }
        }
    }
}

TEST(KanaToJisTest, EucFormMatchesSjisForm) {
    for (int kana = 0xA1; kana <= 0xDF; ++kana) {
        for (const int mark : {0x00, 0xDE, 0xDF}) {
            std::string sjis(1, static_cast<char>(kana));
            std::string euc = {'\x8E', static_cast<char>(kana)};
            if (mark != 0) {
                sjis += static_cast<char>(mark);
                euc += {'\x8E', static_cast<char>(mark)};
            }
            const auto fromSjis = SjisKanaToJis(sjis, 0);
            // The leading "x" makes EucKanaToJis start at position 1, so next - 1 counts EUC bytes
            // read, twice the Shift_JIS count since kana and mark each carry 0x8E: a merged pair
            // gives Shift_JIS next 2 and EUC next 5.
            const auto fromEuc = EucKanaToJis("x" + euc, 1);
            ASSERT_TRUE(fromSjis && fromEuc);
            EXPECT_EQ(fromEuc->jis, fromSjis->jis);
            EXPECT_EQ(fromEuc->next - 1, 2 * fromSjis->next);
        }
    }
}

// Both refuse a position without kana: ASCII, the end of text, a double-byte lead, a lone 0x8E,
// 0x8E before a non-kana byte, or a kana byte lacking its 0x8E.
TEST(KanaToJisTest, RefusesPositionWithoutKana) {
    EXPECT_FALSE(SjisKanaToJis("a", 0));
    EXPECT_FALSE(SjisKanaToJis("\xB6", 1));
    EXPECT_FALSE(SjisKanaToJis("\x82\xA0", 0));
    EXPECT_FALSE(EucKanaToJis("\x8E", 0));
    EXPECT_FALSE(EucKanaToJis("\x8E\x41", 0));
    EXPECT_FALSE(EucKanaToJis("\xB6", 0));
    // a mark split from its single shift is not merged
    const auto kana = EucKanaToJis("\x8E\xB6\x8E", 0);
    ASSERT_TRUE(kana);
    EXPECT_EQ(kana->next, 2U);
}

TEST(PairArithmeticTest, IsModulo256WithoutRangeTest) {
    // Out-of-range pairs still map; the arithmetic wraps instead of failing.
    EXPECT_EQ(JisPairToSjis(0x00, 0x00), (BytePair{0x70, 0x7E}));
    EXPECT_EQ(JisPairToSjis(0xFF, 0xFF), (BytePair{0x30, 0x1F}));
    EXPECT_EQ(SjisPairToJis(0x00, 0x00), (BytePair{0x1F, 0xE1}));
    EXPECT_EQ(SjisPairToJis(0xFF, 0xFF), (BytePair{0x9E, 0x81}));
}

// The whole-text conversions use lookup tables; they must agree with the
// arithmetic for every one of the 65536 pairs.
TEST(PairArithmeticTest, TablesAgreeWithArithmeticForEveryPair) {
    // All 65536 pairs are tried and ASSERT stops at the first mismatch, so one wrong entry does
    // not flood the output. kEucToSjis must match the arithmetic on the pair with its top bits
    // cleared, since EUC-JP bytes are JIS bytes with 0x80 set.
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const auto a = static_cast<unsigned char>(first);
            const auto b = static_cast<unsigned char>(second);
            ASSERT_EQ(detail::LookUpJisToSjis(detail::kJisToSjis, a, b), JisPairToSjis(a, b));
            ASSERT_EQ(detail::LookUpJisToSjis(detail::kEucToSjis, a, b),
                      JisPairToSjis(a & 0x7F, b & 0x7F));
            ASSERT_EQ(detail::LookUpSjisToJis(a, b), SjisPairToJis(a, b));
        }
    }
}

// Padding follows RFC 4648, one leftover byte giving two '=' and two giving one, with '+' and '/'
// in the alphabet; 171 bytes give exactly 228 characters, so no line break is inserted however
// long the output.
TEST(Base64EncodeTest, FollowsRfc4648) {
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("a"), "YQ==");
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode(std::string("\x00\xFF\xFE\xFB\xEF", 5)), "AP/+++8=");
    EXPECT_EQ(Base64Encode(std::string(57 * 3, 'x')).size(), 57U * 4) << "no line breaks";
}

}  // namespace
}  // namespace jtext
