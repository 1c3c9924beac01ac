/*
 * Table-driven checks of DetectJCode and ConvertJCode, with one gtest test per case, named by the
 * lambda after the values. The detection cases walk the byte rows one by one. They show that the
 * earliest telling byte decides, while an undecided result (6) waits for later bytes. The
 * conversion cases show that only targets 2, 4 and 5 rewrite anything, and that ASCII, undecided
 * and binary input comes back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "jtext/jconvert.h"
#include "tests/jtext/test_support.h"

namespace jtext {
namespace {

using test::ToHex;

// 日本語のテキスト in the three encodings.
const std::string kSjisText = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67";
// The same sentence in EUC-JP; the SjisToEuc and EucToSjis cases must map exactly between this and
// kSjisText.
const std::string kEucText = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8";
// Opens with ESC $ B and closes with ESC ( B, whereas converted output closes with ESC ( J, so
// kJisTextOut differs from this only in its last byte.
const std::string kJisText = "\x1B$BF|K\\8l$N%F%-%9%H\x1B(B";
// Hello 世界 in EUC-JP: every 8-bit byte pair is also valid Shift_JIS.
const std::string kEucHelloWorld = "Hello \xC0\xA4\xB3\xA6";
// ｶﾞｷﾞｸﾞ in Shift_JIS: indistinguishable from EUC-JP.
const std::string kHalfKanaVoiced = "\xB6\xDE\xB7\xDE\xB8\xDE";

// expected is the DetectJCode result. The cases pair 5 with Shift_JIS text, 4 with EUC-JP, 2 and 3
// with the ESC $ B and ESC $ @ forms, 6 with text both 8-bit encodings accept, 1 with control
// bytes, and 0 with text that decides nothing.
struct DetectCase {
    const char* name;
    std::string text;
    int expected;

    // Printing only the name keeps raw multibyte bytes out of gtest's parameter dumps; the hex
    // dump goes into the failure message instead.
    friend void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }
};

class DetectJCodeTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectJCodeTest, GivesCode) {
    EXPECT_EQ(DetectJCode(GetParam().text), GetParam().expected) << ToHex(GetParam().text);
}

// 600 ASCII bytes move a control byte beyond the pre-scan. There it loses to Shift_JIS text before
// it, yet it is still reported when no other byte decided.
const std::string kAscii(600, 'a');

// Literals like "\xB6" "A" are split because a hex escape takes every following hex digit, so
// written as one literal they would form a single escape. HalfKanaThenLetterIsSjis gives 5 where
// kHalfKanaVoiced gives 6: B6 followed by 41 is only Shift_JIS, while B6 followed by DE fits both.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectJCodeTest,
    testing::Values(
        DetectCase{"Empty", "", 0}, DetectCase{"PlainAscii", "Hello, world\r\n", 0},
        DetectCase{"SjisSentence", kSjisText, 5}, DetectCase{"EucSentence", kEucText, 4},
        DetectCase{"JisSentence", kJisText, 2}, DetectCase{"Jis78", "\x1B$@F|\x1B(J", 3},
        DetectCase{"EucHelloWorldUndecided", kEucHelloWorld, 6},
        DetectCase{"HalfKanaVoicedUndecided", kHalfKanaVoiced, 6},
        DetectCase{"HalfKanaThenLetterIsSjis",
                   "\xB6"
                   "A",
                   5},
        // control bytes
        DetectCase{"ControlByteLastNotSeen", "abc\x01", 0},
        DetectCase{"FfLastNotSeen", "abc\xFF", 0},
        DetectCase{"NulBeforeLast", std::string("ab\0c", 4), 1},
        DetectCase{"BelBeforeLast", "\x07x", 1}, DetectCase{"BackspaceIsText", "\x08x", 0},
        DetectCase{"FfFirst", "\xFF\x93\xFA", 1},
        DetectCase{"ControlInPreScanBeatsSjis", kSjisText + "\x01" + "a", 1},
        DetectCase{"ControlBeyondPreScanAfterSjis", kSjisText + kAscii + "\x01" + "a", 5},
        DetectCase{"ControlBeyondPreScanFoundByMainScan", kAscii + "\x01" + "a", 1},
        // escape sequences
        DetectCase{"EscDollarAtEnd", "ab\x1B$", 0}, DetectCase{"EscDollarOther", "\x1B$A", 0},
        DetectCase{"EscParenSkipsOneByte", "\x1B(\xC6\xFC", 4},
        DetectCase{"EscDollarSkipsTwoBytes", "\x1B$\x93\xFA", 0},
        // the 0x8E row
        DetectCase{"SingleShiftThenSjisTrail", "\x8E\x40", 5},
        DetectCase{"SingleShiftThenKana", "\x8E\xA1", 6},
        DetectCase{"SingleShiftThenLowByte", "\x8E\x30", 0},
        DetectCase{"SingleShiftThenFd", "\x8E\xFD", 0}, DetectCase{"SjisLeadRange", "\x81\x40", 5},
        DetectCase{"SjisLead9F", "\x9F\xFC", 5},
        // the 0xA1-0xDF row and its run test
        DetectCase{"KanaThenEucOnly", "\xB0\xF0", 4}, DetectCase{"KanaThenA0", "\xB0\xA0", 0},
        DetectCase{"KanaThenLow", "\xB0\x41", 5},
        DetectCase{"RunFindsSjis", "\xB0\xE0\xA0\x81\x40", 5},
        DetectCase{"RunFindsEuc", "\xB0\xE0\xFD", 4},
        DetectCase{"RunPassesOver9D", "\xB0\xE0\x9D\x41", 6},
        DetectCase{"RunToEndStaysUndecided", "\xB0\xE0\xE1", 6},
        DetectCase{"RunEndingByteIsNotScanned", "\xB0\xE0\x1B$B", 6},
        DetectCase{"ScanGoesOnAfterRun", "\xB0\xE0\x20\x93\xFA", 5},
        // the 0xE0-0xEF row
        DetectCase{"E0ThenSjisTrail", "\xE0\x40", 5}, DetectCase{"E0ThenFd", "\xE0\xFD", 4},
        DetectCase{"E0ThenHigh", "\xEF\xA1", 6}, DetectCase{"E0ThenLow", "\xE0\x30", 0},
        DetectCase{"E0ThenFf", "\xEF\xFF", 0},
        DetectCase{"F0IsEuc",
                   "\xF0"
                   "a",
                   4},
        DetectCase{"FeIsEuc",
                   "\xFE"
                   "a",
                   4},
        DetectCase{"80AndA0SayNothing",
                   "\x80\xA0"
                   "a",
                   0},
        // the earliest telling byte wins; an undecided result waits
        DetectCase{"SjisBeforeEuc", kSjisText + kEucText, 5},
        DetectCase{"UndecidedThenSjis", kHalfKanaVoiced + kSjisText, 5},
        DetectCase{"UndecidedThenEuc", kEucHelloWorld + kEucText, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Generalises ControlByteLastNotSeen and FfLastNotSeen: no single byte of the 256, whether control
// byte or high byte, may decide anything. b is streamed so that a failure names the byte.
TEST(DetectJCodeTest, AnySingleByteGivesNothing) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(DetectJCode(std::string(1, static_cast<char>(b))), 0) << b;
    }
}

// target is passed straight to ConvertJCode, so out-of-range values such as -1 and 7 are tested
// too.
struct ConvertCase {
    const char* name;
    std::string text;
    int target;
    std::string expected;

    friend void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }
};

class ConvertJCodeTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertJCodeTest, Converts) {
    const ConvertCase& c = GetParam();
    const std::string result = ConvertJCode(c.text, c.target);
    EXPECT_EQ(result, c.expected) << ToHex(result);
}

// kJisText with its closing ESC ( B turned into ESC ( J, the form that Shift_JIS-to-JIS output
// ends with.
const std::string kJisTextOut = "\x1B$BF|K\\8l$N%F%-%9%H\x1B(J";

// EucToJisStaysDoubleByte expects no closing escape at all, unlike SjisToJis. Jis78 input is kept
// as is for target 2 but converted for target 5. Input with a control byte stays untouched even
// for a JIS target.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertJCodeTest,
    testing::Values(ConvertCase{"EmptyToSjis", "", 5, ""},
                    ConvertCase{"SjisToJis", kSjisText, 2, kJisTextOut},
                    ConvertCase{"SjisToEuc", kSjisText, 4, kEucText},
                    ConvertCase{"EucToSjis", kEucText, 5, kSjisText},
                    ConvertCase{"EucToJisStaysDoubleByte", kEucText, 2, "\x1B$BF|K\\8l$N%F%-%9%H"},
                    ConvertCase{"JisToSjis", kJisText, 5, kSjisText},
                    ConvertCase{"JisToEuc", kJisText, 4, kEucText},
                    ConvertCase{"Jis78ToSjis", "\x1B$@F|\x1B(J", 5, "\x93\xFA"},
                    ConvertCase{"Jis78StaysForJisTarget", "\x1B$@F|\x1B(J", 2, "\x1B$@F|\x1B(J"},
                    ConvertCase{"JisStaysJis", kJisText, 2, kJisText},
                    ConvertCase{"SjisStaysSjis", kSjisText, 5, kSjisText},
                    ConvertCase{"UndecidedUnchanged", kEucHelloWorld, 5, kEucHelloWorld},
                    ConvertCase{"HalfKanaVoicedNotConverted", kHalfKanaVoiced, 2, kHalfKanaVoiced},
                    ConvertCase{"BinaryUnchanged", "\x93\xFA\x01\x96\x7B", 2,
                                "\x93\xFA\x01\x96\x7B"},
                    ConvertCase{"AsciiUnchanged", "plain text\r", 2, "plain text\r"},
                    ConvertCase{"Target0Unchanged", kSjisText, 0, kSjisText},
                    ConvertCase{"Target1Unchanged", kSjisText, 1, kSjisText},
                    ConvertCase{"Target3Unchanged", kSjisText, 3, kSjisText},
                    ConvertCase{"Target6Unchanged", kSjisText, 6, kSjisText},
                    ConvertCase{"Target7Unchanged", kSjisText, 7, kSjisText},
                    ConvertCase{"NegativeTargetUnchanged", kEucText, -1, kEucText}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jtext
