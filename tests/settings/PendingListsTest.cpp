// The lists of work still to do that the check pass keeps on the disk: the
// deletion list (DELETELIST.txt) and the copy list (COPYLIST.txt). Every
// change is on the disk when the call returns, as a new list of the same
// file (a restart) shows.

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <optional>
#include <string>

#include "core/files/AtomicFile.h"
#include "core/watch/CopyList.h"
#include "core/watch/DeletionList.h"
#include "tests/settings/ScopedUmask.h"
#include "tests/settings/TempDir.h"

namespace {

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so comparisons with
// 0600 are exact. If stat fails, the failure is recorded and the zeroed mode 0 is returned.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        ADD_FAILURE() << "no " << path;
    }
    return info.st_mode & 07777;
}

// The new list is read from the same file, as it would be after a restart, so it sees only what
// reached the disk.
DeletionList LoadedDeletions(const std::filesystem::path& file) {
    DeletionList list(file);
    list.Load();
    return list;
}

CopyList LoadedCopies(const std::filesystem::path& file) {
    CopyList list(file);
    list.Load();
    return list;
}

TEST(DeletionListTest, EveryChangeIsOnTheDiskOwnerOnlyAndAnEmptyFileStaysAway) {
    ScopedUmask mask(022);
    TempDir dir;
    const auto file = dir / "DELETELIST.txt";
    DeletionList list(file);
    list.Load();
    list.Clear();
    // Clearing a list that has no file creates no file.
    EXPECT_FALSE(dir.Exists("DELETELIST.txt")) << "nothing to clear: no file is made";

    list.Add("20261215090000one");
    // Keys are raw bytes: a TAB and non-ASCII bytes are written unescaped in this file, unlike in
    // COPYLIST.txt.
    list.Add(std::string("20261215090001\x93\xf1\tkey"));
    // A key that is already present is not appended again, so the file holds it once.
    list.Add("20261215090000one");
    EXPECT_EQ(dir.Read("DELETELIST.txt"),
              std::string("20261215090000one\r\n20261215090001\x93\xf1\tkey\r\n"));
    // The first Add creates the file owner-only, despite umask 022.
    EXPECT_EQ(ModeOf(file), 0600u) << "made by the append";
    EXPECT_TRUE(LoadedDeletions(file).Contains("20261215090000one"));

    list.Remove("20261215090000one");
    // Removing a key that was never present raises no error and leaves the other lines.
    list.Remove("never there");
    EXPECT_EQ(dir.Read("DELETELIST.txt"), std::string("20261215090001\x93\xf1\tkey\r\n"));
    EXPECT_EQ(ModeOf(file), 0600u) << "replaced whole";
    const DeletionList again = LoadedDeletions(file);
    EXPECT_FALSE(again.Contains("20261215090000one"));
    EXPECT_EQ(again.Size(), 1u);

    list.Clear();
    // Clear on an existing file leaves the file empty rather than deleting it.
    EXPECT_EQ(dir.Read("DELETELIST.txt"), "");
    EXPECT_TRUE(LoadedDeletions(file).Empty());
}

// As in SENDLIST.txt, a last key without its line break (an editor's, or a
// piece of a key that a kill tore off) counts, and the next append gives it
// its break instead of joining it.
TEST(DeletionListTest, ALastKeyWithoutItsBreakCountsAndIsNotJoined) {
    TempDir dir;
    dir.Write("DELETELIST.txt", "20261215090000one\r\n20261215090001tw");
    DeletionList list = LoadedDeletions(dir / "DELETELIST.txt");
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_TRUE(list.Contains("20261215090001tw"));
    // Add first writes the CRLF that "20261215090001tw" lacked, then the new key, so the two keys
    // are not joined.
    list.Add("20261215090002three");
    EXPECT_EQ(dir.Read("DELETELIST.txt"),
              "20261215090000one\r\n20261215090001tw\r\n20261215090002three\r\n");
}

// Something unreadable in the file's place is named; the first change
// replaces it whole instead of appending to it.
TEST(DeletionListTest, AnUnreadableFileIsReplacedByTheFirstChange) {
    TempDir dir;
    const auto file = dir / "DELETELIST.txt";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    DeletionList list(file);
    try {
        // A FIFO is not a readable file, so Load throws a FileError naming DELETELIST.txt, and the
        // list stays empty.
        list.Load();
        ADD_FAILURE() << "no error";
    } catch (const core::FileError& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("DELETELIST.txt"));
    }
    EXPECT_TRUE(list.Empty());
    // The first change writes a new file in place of the FIFO, instead of appending to it.
    list.Add("20261215090000one");
    EXPECT_EQ(dir.Read("DELETELIST.txt"), "20261215090000one\r\n");
    EXPECT_TRUE(LoadedDeletions(file).Contains("20261215090000one"));
}

TEST(CopyListTest, RecordsSurviveARestartAndLeaveWithTheirKey) {
    ScopedUmask mask(022);
    TempDir dir;
    const auto file = dir / "COPYLIST.txt";
    CopyList list(file);
    list.Load();
    list.Add("20261215090000one", "notify 1 one", "a@x.jp", CopyList::Outcome::Sent);
    list.Add("20261215090000one", "notify 1 one", "b@x.jp", CopyList::Outcome::Refused);
    list.Add("20261215090000one", "notify 1 one", "a@x.jp", CopyList::Outcome::Sent);
    list.Add("20261215090001two", "forward 1 two", "a@x.jp", CopyList::Outcome::Sent);
    EXPECT_EQ(dir.Read("COPYLIST.txt"),
              "sent\t20261215090000one\tnotify 1 one\ta@x.jp\r\n"
              "refused\t20261215090000one\tnotify 1 one\tb@x.jp\r\n"
              "sent\t20261215090001two\tforward 1 two\ta@x.jp\r\n");
    EXPECT_EQ(ModeOf(file), 0600u);

    CopyList restarted = LoadedCopies(file);
    EXPECT_TRUE(restarted.Done("20261215090000one", "notify 1 one", "a@x.jp"));
    // A Refused record counts as done, just as a Sent one does.
    EXPECT_TRUE(restarted.Done("20261215090000one", "notify 1 one", "b@x.jp"));
    EXPECT_FALSE(restarted.Done("20261215090000one", "notify 1 one", "c@x.jp"));
    EXPECT_FALSE(restarted.Done("20261215090000one", "notify 2 one", "a@x.jp"));
    // Key, mail and destination must all match exactly; a key that is only a prefix, such as
    // "…on", does not match.
    EXPECT_FALSE(restarted.Done("20261215090000on", "notify 1 one", "a@x.jp"));
    // Holds asks only about the key, whatever the mail or destination.
    EXPECT_TRUE(restarted.Holds("20261215090001two"));

    // Forget drops every record with this key and rewrites the file whole, still 0600.
    restarted.Forget("20261215090000one");
    EXPECT_EQ(dir.Read("COPYLIST.txt"), "sent\t20261215090001two\tforward 1 two\ta@x.jp\r\n");
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_FALSE(LoadedCopies(file).Holds("20261215090000one"));

    restarted.Clear();
    EXPECT_EQ(dir.Read("COPYLIST.txt"), "");
    EXPECT_TRUE(LoadedCopies(file).Empty());
}

struct LineCase {
    const char* name;
    CopyList::Record record;
    std::string line;
};

class CopyListLineTest : public testing::TestWithParam<LineCase> {};

// Keys hold any byte but a line break (a TAB of a subject, a NUL turned into
// a blank or not); no field may break the line into other fields.
TEST_P(CopyListLineTest, EveryFieldComesBackAsItWas) {
    const LineCase& row = GetParam();
    // Bytes "%", TAB, CR, LF, NUL, other bytes below 0x20, and 0x7F become "%" plus two upper-case
    // hex digits. A blank and bytes of 0x80 and above stay as they are. For example, "a\tb 100%"
    // becomes "a%09b 100%25".
    EXPECT_EQ(CopyList::LineOf(row.record), row.line);
    const auto back = CopyList::RecordOf(row.line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->outcome, row.record.outcome);
    EXPECT_EQ(back->key, row.record.key);
    EXPECT_EQ(back->mail, row.record.mail);
    EXPECT_EQ(back->destination, row.record.destination);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CopyListLineTest,
    testing::Values(
        LineCase{"Plain",
                 {CopyList::Outcome::Sent, "20261215090000one", "notify 1 one", "a@x.jp"},
                 "sent\t20261215090000one\tnotify 1 one\ta@x.jp"},
        LineCase{"TabAndPercentInTheKey",
                 {CopyList::Outcome::Refused, "20261215090000a\tb 100%", "forward 1 b", "a@x.jp"},
                 "refused\t20261215090000a%09b 100%25\tforward 1 b\ta@x.jp"},
        LineCase{"ControlBytesAndDel",
                 {CopyList::Outcome::Sent, std::string("k\0\x1f\x7f", 4), "m\r\n", "d"},
                 "sent\tk%00%1F%7F\tm%0D%0A\td"},
        LineCase{"ShiftJisBytesStayAsTheyAre",
                 {CopyList::Outcome::Sent, "20261215090000\x89\xef\x8b\x63", "\x92\xca\x92\x6d 2 x",
                  "\x81\x40y@x.jp"},
                 "sent\t20261215090000\x89\xef\x8b\x63\t\x92\xca\x92\x6d 2 x\t\x81\x40y@x.jp"},
        LineCase{"EmptyFields", {CopyList::Outcome::Sent, "", "", ""}, "sent\t\t\t"}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(CopyListFileTest, ALineThatDoesNotReadAsARecordIsPassedOver) {
    // Each of these lines is rejected: an empty line, fewer or more than four fields, an unknown
    // outcome word, a "%" without two hex digits after it, or a raw control byte.
    for (const char* line : {"", "sent", "sent\tk\tm", "sent\tk\tm\td\textra", "kept\tk\tm\td",
                             "sent\tk%2\tm\td", "sent\tk%G0\tm\td", "sent\tk\x01\tm\td"}) {
        EXPECT_EQ(CopyList::RecordOf(line), std::nullopt) << line;
    }
    TempDir dir;
    dir.Write("COPYLIST.txt", "sent\tk%2\tm\td\r\nsent\tk\tm\td\r\n");
    CopyList list = LoadedCopies(dir / "COPYLIST.txt");
    // The damaged first line does not stop the good line after it from counting.
    EXPECT_TRUE(list.Done("k", "m", "d"));
    list.Forget("k");
    // Forget rewrites the file from the records that were loaded, so the unreadable line is
    // dropped as well.
    EXPECT_EQ(dir.Read("COPYLIST.txt"), "") << "the damaged line went with them";
}

}  // namespace
