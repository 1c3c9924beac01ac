/*
 * Tests the conversion between tab-separated condition lines and rows of cells, and the
 * per-mailbox filtering and editing of those rows. ParseConditionLine splits a line on tab bytes
 * into a keyword, rule cells and an optional sixth mailbox cell. It pads the row to five cells and
 * drops any fields past the sixth. ConditionRowsOf keeps the first ten lines, and ConditionLinesOf
 * writes rows back, stopping at the first empty keyword. A row with an empty mailbox cell applies
 * to every mailbox; the helpers for a named mailbox act only on exact name matches.
 */
#include "core/settings/ConditionFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// "●" and the action name "通知" in Shift_JIS.
const std::string kMark = "\x81\x9C";
const std::string kNotify = "\x92\xCA\x92\x6D";
// The mailbox names "会社" and "ドコモ" in Shift_JIS.
const std::string kWork = "\x89\xEF\x8E\xD0";
const std::string kDocomo = "\x83\x68\x83\x52\x83\x82";

struct LineCase {
    const char* name;
    std::string line;
    // Five cells when the line has no mailbox field, six when it has one.
    ConditionCells cells;
};

class ConditionLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ConditionLineTest, FillsTheCells) {
    EXPECT_EQ(ParseConditionLine(GetParam().line), GetParam().cells);
}

// Fewer than five fields are padded with empty cells, a sixth becomes the mailbox, and the seventh
// and later are dropped. A trailing tab adds no cell, and blanks around fields are kept.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConditionLineTest,
    testing::Values(
        LineCase{"FiveFields",
                 "kw\t" + kMark + "\t\t" + kMark + "\t" + kNotify,
                 {"kw", kMark, "", kMark, kNotify}},
        LineCase{"NoTabFillsOnlyTheKeyword", "kw only", {"kw only", "", "", "", ""}},
        LineCase{"SixthFieldIsTheMailbox",
                 "kw\t" + kMark + "\t\t\t" + kNotify + "\t" + kWork,
                 {"kw", kMark, "", "", kNotify, kWork}},
        LineCase{
            "EightFieldsDropTheLastTwo", "a\tb\tc\td\te\tf\tg\th", {"a", "b", "c", "d", "e", "f"}},
        LineCase{"SevenFieldsDropTheLast", "a\tb\tc\td\te\tf\tg", {"a", "b", "c", "d", "e", "f"}},
        LineCase{"TrailingTabAddsNothing", "a\tb\tc\td\te\t", {"a", "b", "c", "d", "e"}},
        LineCase{
            "TabAfterTheSixthAddsNothing", "a\tb\tc\td\te\tf\t", {"a", "b", "c", "d", "e", "f"}},
        LineCase{"EmptyFifthBeforeAMailbox", "a\t\t\t\t\tf", {"a", "", "", "", "", "f"}},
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

// Lines past the tenth are ignored: twelve lines give ten rows, the last being kw10.
TEST(ConditionRows, TwelveLinesFillTenRows) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 12; ++i) {
        lines.push_back("kw" + std::to_string(i));
    }
    const auto rows = ConditionRowsOf(lines);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[9][0], "kw10");
}

// An empty line is not skipped but fills a row of empty cells, so later rows keep their positions.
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
    // Writing stops at the fourth row, whose keyword is empty, so row e is lost even though it
    // follows; a lone blank counts as a keyword. Empty cells stay as adjacent tabs, and no
    // trailing tabs follow the fifth field.
    EXPECT_EQ(ConditionLinesOf(rows),
              (std::vector<std::string>{"a\t" + kMark + "\t\t\t" + kNotify,
                                        " \t\t" + kMark + "\t\t" + kNotify,
                                        "c\t\t\t" + kMark + "\t" + kNotify}));
    // A single all-empty row writes no lines at all.
    EXPECT_TRUE(ConditionLinesOf({ConditionCells{}}).empty());
}

TEST(ConditionLines, ComeBackAsTheSameRows) {
    const std::vector<ConditionCells> rows = {{"a", kMark, kMark, kMark, kNotify},
                                              {"b", "", "", "", ""},
                                              {"c", "", kMark, "", kNotify, kDocomo},
                                              {"d", "", "", "", "", kWork}};
    std::vector<std::string> lines = ConditionLinesOf(rows);
    // Five-cell rows, and six-cell rows that carry a mailbox, come back unchanged after writing
    // and reading.
    EXPECT_EQ(ConditionRowsOf(lines), rows);
}

// A row for every mailbox is the five fields an older version wrote and
// reads; only a limited row has the sixth, of which an older version reads
// the five it knows.
TEST(ConditionLines, HaveTheSixthFieldOnlyWhenLimitedToAMailbox) {
    // Row a has an empty sixth cell, which must not be written; row c has all rule cells empty but
    // still needs every tab up to its mailbox.
    const std::vector<ConditionCells> rows = {{"a", kMark, "", "", kNotify, ""},
                                              {"b", "", "", kMark, kNotify, kWork},
                                              {"c", "", "", "", "", kDocomo}};
    const std::vector<std::string> lines = ConditionLinesOf(rows);
    EXPECT_EQ(lines, (std::vector<std::string>{"a\t" + kMark + "\t\t\t" + kNotify,
                                               "b\t\t\t" + kMark + "\t" + kNotify + "\t" + kWork,
                                               "c\t\t\t\t\t" + kDocomo}));
    // What an older version reads: the fields up to the fifth.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Starts with one empty field so the bytes before the first tab have a place; each tab
        // then opens the next field.
        std::vector<std::string> fields(1);
        for (char byte : lines[i]) {
            if (byte == '\t') {
                fields.emplace_back();
            } else {
                fields.back().push_back(byte);
            }
        }
        // Cutting to kRuleColumns mimics the older reader; std::equal then compares those cells
        // with the row's leading cells.
        fields.resize(kRuleColumns);
        EXPECT_TRUE(std::equal(fields.begin(), fields.end(), rows[i].begin())) << lines[i];
    }
}

// One row for every mailbox, two limited to kWork and one to kDocomo, in an order the filtering
// tests expect to see kept.
const std::vector<ConditionCells> kLimitedRows = {{"all", kMark, "", "", kNotify, ""},
                                                  {"work", kMark, "", "", kNotify, kWork},
                                                  {"docomo", kMark, "", "", kNotify, kDocomo},
                                                  {"work2", "", kMark, "", kNotify, kWork}};

// Reduces rows to their keyword cells, so expectations can be short lists of names.
std::vector<std::string> Keywords(const std::vector<ConditionCells>& rows) {
    std::vector<std::string> keywords;
    for (const auto& cells : rows) {
        keywords.push_back(cells[kKeywordCol]);
    }
    return keywords;
}

// A mailbox gets the rows for every mailbox and its own, in order; one
// without a name (the only mailbox) only those for every mailbox.
TEST(ConditionRowsFor, AreTheRowsForEveryMailboxAndItsOwn) {
    using Keys = std::vector<std::string>;
    EXPECT_EQ(Keywords(ConditionRowsFor(kLimitedRows, kWork)), (Keys{"all", "work", "work2"}));
    EXPECT_EQ(Keywords(ConditionRowsFor(kLimitedRows, kDocomo)), (Keys{"all", "docomo"}));
    // An empty mailbox name matches only the rows with an empty mailbox cell.
    EXPECT_EQ(Keywords(ConditionRowsFor(kLimitedRows, "")), (Keys{"all"}));
    // A name only starting like another is another name.
    EXPECT_EQ(Keywords(ConditionRowsFor(kLimitedRows, kWork + "2")), (Keys{"all"}));
    // The row's mailbox cell comes first: an empty cell applies to any mailbox, and a named one
    // only to that exact name.
    EXPECT_TRUE(RowAppliesTo("", kWork));
    EXPECT_FALSE(RowAppliesTo(kDocomo, kWork));
}

TEST(ConditionRowsFor, FollowARenamedMailbox) {
    auto rows = kLimitedRows;
    // Returns how many rows were renamed: rows 1 and 3 carry kWork, so 2.
    EXPECT_EQ(RenameMailboxInRows(rows, kWork, kWork + "A"), 2u);
    EXPECT_EQ(rows[1][kMailboxCol], kWork + "A");
    EXPECT_EQ(rows[3][kMailboxCol], kWork + "A");
    EXPECT_EQ(rows[2][kMailboxCol], kDocomo);
    EXPECT_EQ(rows[0][kMailboxCol], "");
    // The rows for every mailbox never take a name.
    EXPECT_EQ(RenameMailboxInRows(rows, "", kWork), 0u);
    EXPECT_EQ(rows[0][kMailboxCol], "");
}

TEST(ConditionRowsFor, OfARemovedMailboxGoAndTheOthersKeepTheirOrder) {
    auto rows = kLimitedRows;
    // Both kWork rows go and 2 is returned; the remaining rows keep their relative order.
    EXPECT_EQ(DropRowsOfMailbox(rows, kWork), 2u);
    EXPECT_EQ(Keywords(rows), (std::vector<std::string>{"all", "docomo"}));
    // Dropping the empty name removes nothing, and a second drop of kWork finds no row left.
    EXPECT_EQ(DropRowsOfMailbox(rows, ""), 0u);
    EXPECT_EQ(DropRowsOfMailbox(rows, kWork), 0u);
    EXPECT_EQ(rows.size(), 2u);
}

}  // namespace
