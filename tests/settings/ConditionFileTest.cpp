#include "core/settings/ConditionFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "●" and the action name "通知" in Shift_JIS.
const std::string kMark = "\x81\x9C";
const std::string kNotify = "\x92\xCA\x92\x6D";

struct LineCase {
    const char* name;
    std::string line;
    ConditionCells cells;
};

class ConditionLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ConditionLineTest, FillsTheCells) {
    EXPECT_EQ(ParseConditionLine(GetParam().line), GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConditionLineTest,
    testing::Values(
        LineCase{"FiveFields",
                 "kw\t" + kMark + "\t\t" + kMark + "\t" + kNotify,
                 {"kw", kMark, "", kMark, kNotify}},
        LineCase{"NoTabFillsOnlyTheKeyword", "kw only", {"kw only", "", "", "", ""}},
        LineCase{"SevenFieldsDropTheLastTwo", "a\tb\tc\td\te\tf\tg", {"a", "b", "c", "d", "e"}},
        LineCase{"SixFieldsDropTheLast", "a\tb\tc\td\te\tf", {"a", "b", "c", "d", "e"}},
        LineCase{"TrailingTabAddsNothing", "a\tb\tc\td\te\t", {"a", "b", "c", "d", "e"}},
        LineCase{"TwoFields", "a\tb", {"a", "b", "", "", ""}},
        LineCase{"EmptyFirstField", "\t" + kMark, {"", kMark, "", "", ""}},
        LineCase{"EmptyLine", "", {"", "", "", "", ""}},
        LineCase{"BlanksStay", " a \t b ", {" a ", " b ", "", "", ""}},
        // 0x09 never occurs inside a double-byte character, so a plain byte
        // walk is safe for Shift_JIS.
        LineCase{"DoubleByteKeyword",
                 "\x83\x5C\x83\x74\x83\x67\t\t" + kMark,
                 {"\x83\x5C\x83\x74\x83\x67", "", kMark, "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConditionRows, TwelveLinesFillTenRows) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 12; ++i) {
        lines.push_back("kw" + std::to_string(i));
    }
    const auto rows = ConditionRowsOf(lines);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[9][0], "kw10");
}

TEST(ConditionRows, AnEmptyLineTakesARow) {
    const auto rows = ConditionRowsOf({"a", "", "c"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], ConditionCells{});
    EXPECT_EQ(rows[2][0], "c");
}

TEST(ConditionLines, StopAtTheFirstRowWithAnEmptyKeyword) {
    const std::vector<ConditionCells> rows = {{"a", kMark, "", "", kNotify},
                                              {" ", "", kMark, "", kNotify},
                                              {"c", "", "", kMark, kNotify},
                                              {"", kMark, "", "", kNotify},
                                              {"e", "", "", "", kNotify}};
    EXPECT_EQ(ConditionLinesOf(rows),
              (std::vector<std::string>{"a\t" + kMark + "\t\t\t" + kNotify,
                                        " \t\t" + kMark + "\t\t" + kNotify,
                                        "c\t\t\t" + kMark + "\t" + kNotify}));
    EXPECT_TRUE(ConditionLinesOf({ConditionCells{}}).empty());
}

TEST(ConditionLines, ComeBackAsTheSameRows) {
    const std::vector<ConditionCells> rows = {{"a", kMark, kMark, kMark, kNotify},
                                              {"b", "", "", "", ""}};
    std::vector<std::string> lines = ConditionLinesOf(rows);
    EXPECT_EQ(ConditionRowsOf(lines), rows);
}

}  // namespace
