/*
 * Checks FormatCell against display masks and ParseInteger against decimal text. One parameterised
 * test runs three suites: numeric masks with sections, grouping, rounding and literals; text that
 * is not a number, which must come back unchanged; and edit masks written as mask, a 0 or 1 flag
 * and a blank character. A second suite feeds ParseInteger strings inside, at the edge of and
 * outside the int range.
 */
#include "components/CellFormat.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* name;
    const char* mask;
    const char* text;
    const char* expected;
};

// Makes gtest print only the case name for a failing parameter instead of a byte dump of the
// struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatCellTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatCellTest, FormatsThroughTheMask) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatCell(QString::fromUtf8(c.text), QString::fromUtf8(c.mask)).toStdString(),
              c.expected);
}

// Worked examples: "#,##0.0" applied to -1234.56 rounds to -1234.6 and groups as "-1,234.6". "0"
// applied to -0.2 rounds to 0, which shows without a minus. "#.00" applied to 0.5 gives ".50",
// because the optional integer digit stays empty for zero. "00" applied to 12345 gives "12345",
// because extra digits go at the first placeholder.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatCellTest,
    ::testing::Values(FormatCase{"NegativeFractionPadded", "0.00", "-12.5", "-12.50"},
                      FormatCase{"PlusSignRead", "0", "+5", "5"},
                      FormatCase{"RoundsHalfAwayFromZero", "0", "2.5", "3"},
                      FormatCase{"NegativeRoundsHalfAwayFromZero", "0", "-2.5", "-3"},
                      FormatCase{"OptionalFractionDropped", "0.##", "7", "7"},
                      FormatCase{"OptionalFractionKeptWhereNeeded", "0.##", "7.25", "7.25"},
                      FormatCase{"OptionalIntegerDigitsOfZero", "#.00", "0.5", ".50"},
                      FormatCase{"LeadingZerosPadded", "0000", "42", "0042"},
                      FormatCase{"ExtraDigitsAtFirstPlaceholder", "00", "12345", "12345"},
                      FormatCase{"Grouping", "#,##0", "1234567", "1,234,567"},
                      FormatCase{"GroupingNegative", "#,##0.0", "-1234.56", "-1,234.6"},
                      FormatCase{"LiteralsBetweenDigits", "00-00", "1234", "12-34"},
                      FormatCase{"QuotedLiteral", "0\" yen\"", "300", "300 yen"},
                      FormatCase{"NegativeSection", "0;(0)", "-4", "(4)"},
                      FormatCase{"ZeroSection", "0;-0;zero", "0.0", "zero"},
                      FormatCase{"RoundedToZeroHasNoSign", "0", "-0.2", "0"},
                      FormatCase{"LeadingPoint", "0.0", ".5", "0.5"},
                      FormatCase{"EmptyMaskDrawnPlain", "", "12.50", "12.5"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(NotNumbers, FormatCellTest,
                         ::testing::Values(FormatCase{"MinusAloneShownAsItIs", "0.00", "-", "-"},
                                           FormatCase{"TwoPointsShownAsItIs", "0.00", "1.2.3",
                                                      "1.2.3"},
                                           FormatCase{"SignsOnlyShownAsItIs", "0", "+-", "+-"}),
                         [](const auto& info) { return std::string(info.param.name); });

// "00-LL;0;_" applied to 12AB inserts the literal and gives "12-AB". With flag 1, the value
// already contains the "-", and it is taken up by the literal. "\\0L" makes the 0 a literal, so
// "Ax" gives "0A" with the extra x dropped. In "<L<>L", "<" lower-cases the next letter and "<>"
// ends case conversion, giving "aB".
INSTANTIATE_TEST_SUITE_P(
    EditMasks, FormatCellTest,
    ::testing::Values(FormatCase{"DigitsAndLetters", "00-LL;0;_", "12AB", "12-AB"},
                      FormatCase{"SavedLiteralTakenUp", "00-LL;1;_", "12-AB", "12-AB"},
                      FormatCase{"UnfitCharacterBlank", "0000;0;_", "12AB", "12__"},
                      FormatCase{"OwnBlankCharacter", "LLLL;0;*", "ab", "ab**"},
                      FormatCase{"UpperCase", ">LL;0;_", "ab", "AB"},
                      FormatCase{"LowerThenNone", "<L<>L;0;_", "AB", "aB"},
                      FormatCase{"EscapedPlaceholderIsLiteral", "\\0L;0;_", "Ax", "0A"},
                      FormatCase{"UnderscoreIsSpace", "L_L;0;_", "ab", "a b"},
                      FormatCase{"AnyCharacter", "CCC;0;_", "a-!", "a-!"},
                      FormatCase{"ExtraValueDropped", "LL;0;_", "abcd", "ab"},
                      FormatCase{"SignOrDigit", "#00;0;_", "-12x", "-12"},
                      FormatCase{"JapaneseLetters", "LL;0;_", "日本", "日本"}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntegerCase {
    const char* name;
    const char* text;
    std::optional<int> expected;
};

class ParseIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIntegerTest, ReadsDecimalIntegers) {
    EXPECT_EQ(ParseInteger(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Leading spaces are accepted but trailing ones are not, and the range is exactly that of a 32-bit
// int. The smallest value is written as -2147483647 - 1 because the literal 2147483648 does not
// fit in int before negation.
INSTANTIATE_TEST_SUITE_P(Cases, ParseIntegerTest,
                         ::testing::Values(IntegerCase{"LeadingZeros", "007", 7},
                                           IntegerCase{"PlusSign", "+5", 5},
                                           IntegerCase{"MinusZero", "-0", 0},
                                           IntegerCase{"LeadingSpaces", "  3", 3},
                                           IntegerCase{"Largest", "2147483647", 2147483647},
                                           IntegerCase{"Smallest", "-2147483648", -2147483647 - 1},
                                           IntegerCase{"TooLarge", "2147483648", std::nullopt},
                                           IntegerCase{"TooSmall", "-2147483649", std::nullopt},
                                           IntegerCase{"SignAlone", "-", std::nullopt},
                                           IntegerCase{"Fraction", "1.5", std::nullopt},
                                           IntegerCase{"TrailingSpace", "3 ", std::nullopt},
                                           IntegerCase{"Letters", "abc", std::nullopt},
                                           IntegerCase{"Empty", "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
