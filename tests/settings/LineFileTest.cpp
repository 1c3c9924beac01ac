/*
 * Tests the line-file helpers. SplitLines breaks bytes at CR LF, a lone CR or a lone LF. JoinLines
 * and WriteLineFile end every line with CR LF. ReadLineFile gives nullopt for a missing file and
 * an empty list for an empty one. AppendLineDurably adds a whole line after whatever the file
 * holds. SplitWholeLines drops a trailing line that has no break. Bytes such as NUL or Shift_JIS
 * pass through unchanged.
 */
#include "core/files/LineFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/settings/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string text;
    Lines lines;
};

class SplitLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, GivesTheLines) {
    EXPECT_EQ(core::SplitLines(GetParam().text), GetParam().lines);
}

using namespace std::string_literals;

// LF followed by CR is two breaks with an empty line between; only CR followed by LF counts as
// one. The s-suffixed literals keep their embedded NUL bytes.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, SplitLinesTest,
    testing::Values(
        SplitCase{"EmptyTextHoldsNoLines", "", {}},
        SplitCase{"CrLfEndsALine", "a\r\nb\r\n", {"a", "b"}},
        SplitCase{"LoneCrEndsALine", "a\rb\r", {"a", "b"}},
        SplitCase{"LoneLfEndsALine", "a\nb\n", {"a", "b"}},
        SplitCase{"LastLineWithoutBreakCounts", "a\r\nb", {"a", "b"}},
        SplitCase{"LfThenCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
        SplitCase{"BlankLinesAreKept", "\r\n\r\nx\r\n", {"", "", "x"}},
        SplitCase{"NulStaysInItsLineAndTheRestIsRead", "a\r\nb\0c\r\nd"s, {"a", "b\0c"s, "d"}},
        SplitCase{"NulFirstIsRead", "\0a\r\n"s, {"\0a"s}},
        SplitCase{
            "BytesAreTakenAsTheyStand", " \x82\xA0\t\x93\xFA \r\n", {" \x82\xA0\t\x93\xFA "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JoinLines, EndsEveryLineWithCrLf) {
    EXPECT_EQ(core::JoinLines(Lines{"a", "", "\x83\x65"}), "a\r\n\r\n\x83\x65\r\n");
    // An empty list gives empty text, not a lone CR LF.
    EXPECT_EQ(core::JoinLines(Lines{}), "");
}

TEST(LineFile, WritesAndReadsBack) {
    TempDir dir;
    const Lines lines{"20261215050000\x8C\x8F\x96\xBC", "", "key two"};
    core::WriteLineFile(dir / "SENDLIST.txt", lines);
    EXPECT_EQ(dir.Read("SENDLIST.txt"), "20261215050000\x8C\x8F\x96\xBC\r\n\r\nkey two\r\n");
    EXPECT_EQ(core::ReadLineFile(dir / "SENDLIST.txt"), lines);
}

TEST(LineFile, EmptyListGivesAnEmptyFileAndAMissingFileNothing) {
    TempDir dir;
    // A missing file reads as nullopt. Once written from an empty list, the file exists and reads
    // as an empty vector, so callers can tell the two apart.
    EXPECT_EQ(core::ReadLineFile(dir / "SENDLIST.txt"), std::nullopt);
    core::WriteLineFile(dir / "SENDLIST.txt", Lines{});
    EXPECT_TRUE(dir.Exists("SENDLIST.txt"));
    EXPECT_EQ(dir.Read("SENDLIST.txt"), "");
    EXPECT_EQ(core::ReadLineFile(dir / "SENDLIST.txt"), Lines{});
}

// What an append leaves after what was there: a last line without its break
// (from an editor, or from a crash in the middle of an append) keeps its
// bytes and gets the break before the new line.
struct AppendCase {
    const char* name;
    std::string before;  // the file before the append
    std::string after;   // after appending "key"
};

class AppendLineTest : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendLineTest, KeepsALastLineWithoutBreakAndAppendsAWholeOne) {
    TempDir dir;
    // An empty `before` means no file at all, so the NewFile row checks creation.
    if (!GetParam().before.empty()) {
        dir.Write("SENDLIST.txt", GetParam().before);
    }
    core::AppendLineDurably(dir / "SENDLIST.txt", "key");
    EXPECT_EQ(dir.Read("SENDLIST.txt"), GetParam().after);
}

// A lone CR or LF already ends the last line, so the new line follows it directly. Only text with
// no break at its end gets CR LF inserted first.
INSTANTIATE_TEST_SUITE_P(
    Files, AppendLineTest,
    testing::Values(AppendCase{"NewFile", "", "key\r\n"},
                    AppendCase{"AfterWholeLines", "a\r\nb\r\n", "a\r\nb\r\nkey\r\n"},
                    AppendCase{"LastLineWithoutBreakIsKept", "a\r\nb", "a\r\nb\r\nkey\r\n"},
                    AppendCase{"OnlyALineWithoutBreak", "b", "b\r\nkey\r\n"},
                    AppendCase{"AfterALoneCr", "a\r", "a\rkey\r\n"},
                    AppendCase{"AfterALoneLf", "a\n", "a\nkey\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppendLine, NewFileIsOwnerOnly) {
    TempDir dir;
    // With umask 0 nothing masks the creation mode, so 0600 must come from the code. The old umask
    // is put back right after.
    const mode_t old = ::umask(0);
    core::AppendLineDurably(dir / "SENDLIST.txt", "key");
    ::umask(old);
    EXPECT_EQ(std::filesystem::status(dir / "SENDLIST.txt").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SplitWholeLines, LeavesOutALastLineWithoutBreak) {
    EXPECT_EQ(core::SplitWholeLines("a\r\nb\r\n"), (Lines{"a", "b"}));
    // Text after the last break is a torn line and is left out, so "torn" alone gives no lines.
    EXPECT_EQ(core::SplitWholeLines("a\r\nb-torn"), Lines{"a"});
    EXPECT_EQ(core::SplitWholeLines("torn"), Lines{});
    // A lone CR is a break, so "a" counts as whole.
    EXPECT_EQ(core::SplitWholeLines("a\r"), Lines{"a"});
}

}  // namespace
