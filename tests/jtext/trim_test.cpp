/*
 * Table checks of TrimSjis and IsSjisTrailByte. TrimSjis strips ASCII and full-width (81 40)
 * spaces from both ends, stops at tabs and line breaks, and must not read 81 40 as a space when
 * the 81 is itself a trail byte. IsSjisTrailByte takes a 1-based position; its answer follows the
 * parity of the run of lead bytes just before that position, and positions outside 1..size throw.
 */
#include <gtest/gtest.h>

#include <string>

#include "jtext/trim.h"

namespace jtext {
namespace {

struct TrimCase {
    const char* name;
    std::string text;
    std::string expected;

    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
};

class TrimSjisTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimSjisTest, Trims) {
    EXPECT_EQ(TrimSjis(GetParam().text), GetParam().expected);
}

const std::string kKeyword = "\x83\x4C\x81\x5B\x83\x8F\x81\x5B\x83\x68";  // キーワード
// In 81 81 40 the second 81 is the trail of the first, so the 40 stands alone and
// AtSignAfterLeadByteIsNoSpace trims nothing.
const std::string kFullSpace = "\x81\x40";

// In SpaceAsTrailByteStays the final space is the trail of 82 and stays; a tab at either end stops
// trimming from that side.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimSjisTest,
    testing::Values(TrimCase{"Empty", "", ""},
                    TrimCase{"BothKindsAtBothEnds", kFullSpace + kKeyword + " ", kKeyword},
                    TrimCase{"OnlySpaces", " " + kFullSpace + "  " + kFullSpace + kFullSpace + " ",
                             ""},
                    TrimCase{"OnlyFullWidthSpaces", kFullSpace + kFullSpace, ""},
                    TrimCase{"AtSignAfterLeadByteIsNoSpace", "\x81\x81\x40", "\x81\x81\x40"},
                    TrimCase{"FullWidthSpaceAfterKana", "\x82\xA0" + kFullSpace, "\x82\xA0"},
                    TrimCase{"FullWidthSpaceAfterAscii", "a" + kFullSpace + " " + kFullSpace, "a"},
                    TrimCase{"LeadingTabStopsStripping", "\t a  ", "\t a"},
                    TrimCase{"TrailingTabStaysAndShieldsSpaces", " a \t", "a \t"},
                    TrimCase{"InnerSpacesStay", " a" + kFullSpace + "b ", "a" + kFullSpace + "b"},
                    TrimCase{"SpaceAsTrailByteStays", "\x82 ", "\x82 "},
                    TrimCase{"FinalLeadByteStays", "a\x81", "a\x81"},
                    TrimCase{"LineBreaksStay", "\r\n a \r\n", "\r\n a \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrailCase {
    const char* name;
    std::string text;
    std::size_t position;
    bool expected;

    friend void PrintTo(const TrailCase& c, std::ostream* os) { *os << c.name; }
};

class IsSjisTrailByteTest : public testing::TestWithParam<TrailCase> {};

TEST_P(IsSjisTrailByteTest, Answers) {
    EXPECT_EQ(IsSjisTrailByte(GetParam().text, GetParam().position), GetParam().expected);
}

// Worked case: in a 81 81 81 40, position 5 follows three lead bytes, an odd run, so the 40 pairs
// with the last 81. In 81 81 40 the two lead bytes pair with each other, and the 40 is not a
// trail.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsSjisTrailByteTest,
    testing::Values(TrailCase{"SecondByteOfKana", "\x82\xA0", 2, true},
                    TrailCase{"SecondAsciiLetter", "ab", 2, false},
                    TrailCase{"FirstPositionNever", "\x82\xA0", 1, false},
                    TrailCase{"LeadByteAfterLeadByte", "\x81\x81\x40", 2, true},
                    TrailCase{"ByteAfterTwoLeadBytes", "\x81\x81\x40", 3, false},
                    TrailCase{"ByteAfterThreeLeadBytes", "a\x81\x81\x81\x40", 5, true},
                    TrailCase{"HalfKanaIsNoLeadByte", "\xB1\x40", 2, false},
                    TrailCase{"CountStopsAtNonLead", "\x82\xA0\x82\xA0", 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers position 0 and size+1, including an empty text where no position is valid; what() must be
// exactly Illegal Index.
TEST(IsSjisTrailByteTest, RefusesPositionOutsideText) {
    for (const auto& [text, position] :
         {std::pair<std::string, std::size_t>{"ab", 0}, {"ab", 3}, {"", 1}, {"", 0}}) {
        try {
            (void)IsSjisTrailByte(text, position);
            ADD_FAILURE() << "no error for position " << position;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Illegal Index");
        }
    }
}

}  // namespace
}  // namespace jtext
