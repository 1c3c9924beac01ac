// What the window's saves leave as permission bits, the password file that an
// older version left readable, and the warning about a working directory that
// others can write to.

#include <gmock/gmock.h>

#include <QLineEdit>

#include <fcntl.h>
#include <sys/stat.h>

#include <deque>
#include <iterator>
#include <map>
#include <ostream>

#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/files/Descriptor.h"
#include "platform/LogView.h"
#include "platform/SjisText.h"
#include "tests/settings/IniFixture.h"
#include "tests/settings/ScopedUmask.h"

namespace {

using testing::HasSubstr;

// The five files the two saves below are expected to leave in the working directory. The last
// check counts the directory against this list, so a save that leaves any other entry there fails
// the test.
const char* const kWrittenFiles[] = {"Vestrel.ini", "pop3init", "JOBLOG.txt", "CONDITIONS.txt",
                                     "SENDLIST.txt"};
// The log line expected once each time pop3init is made owner-only. Tests count it both in the log
// view and in JOBLOG.txt.
const QString kTightened = QStringLiteral(
    "パスワードファイルを他のユーザーが読めないように変更しました　ファイル名:pop3init");

// Masks with 07777, so set-id and sticky bits take part in the comparison and only plain 0600
// matches. A missing file records a failure and yields 0 from the zeroed stat.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        ADD_FAILURE() << "no " << path;
    }
    return info.st_mode & 07777;
}

// A replaced file shows a different inode number than the one it replaced; a file rewritten in
// place keeps its number.
ino_t InodeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

// QString::count counts non-overlapping occurrences. The result is narrowed to int to compare with
// the 0 or 1 the tests expect.
int CountOf(const QString& text, const QString& part) {
    return static_cast<int>(text.count(part));
}

// Under umask 022 a plainly created file would be 0644. A result of 0600 therefore shows that the
// code sets the mode itself rather than inheriting it.
class FileModeTest : public IniTest {
protected:
    ScopedUmask mask_{022};
};

TEST_F(FileModeTest, EveryFileOfAFirstSaveAndOfAReplacementIsOwnerOnly) {
    Start();
    w().ePassWord->setText("secret");
    w().MakeLog("first");
    w().watch().SendList().Append("20261215100000first");
    w().Save_Ini();
    std::map<std::string, ino_t> firstFiles;
    // Held open, the first files keep their inodes: a file system may give a
    // freed inode number to the next new file.
    std::deque<core::Descriptor> held;
    for (const char* name : kWrittenFiles) {
        EXPECT_EQ(ModeOf(dir_ / name), 0600u) << name << " after the first save";
        firstFiles[name] = InodeOf(dir_ / name);
        held.emplace_back(::open((dir_ / name).c_str(), O_RDONLY | O_CLOEXEC));
    }

    // CloseAndStart saves before destroying the window, so every file has already been replaced
    // once before the checks below.
    CloseAndStart();
    w().ePassWord->setText("another");
    w().eSMTP->setText("smtp.example.org");
    w().MakeLog("second");
    w().watch().SendList().Append("20261215100000second");
    w().sgeJokenItiran->setCells(0, 1, "keyword");
    w().Save_Ini();
    for (const char* name : kWrittenFiles) {
        EXPECT_NE(InodeOf(dir_ / name), firstFiles[name]) << name << " was not replaced";
        EXPECT_EQ(ModeOf(dir_ / name), 0600u) << name << " after a replacement";
    }
    // Only the five files remain. The replacements leave no other entry behind, such as a
    // temporary file.
    EXPECT_EQ(dir_.EntryCount(), std::size(kWrittenFiles));
}

// `before` is the mode forced on pop3init after the first save. `tightened` says whether the next
// save must log the change.
struct PasswordCase {
    const char* name;
    mode_t before;
    bool tightened;
};

// Lets gtest print a row by its name in failure messages instead of its raw bytes.
void PrintTo(const PasswordCase& row, std::ostream* out) {
    *out << row.name;
}

class PasswordModeTest : public FileModeTest, public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordModeTest, APasswordFileOthersCanReadIsTightenedAndLoggedOnce) {
    const PasswordCase& row = GetParam();
    Start();
    w().ePassWord->setText("secret");
    w().Save_Ini();
    // Makes pop3init readable as the older version left it. ASSERT ends the test if the chmod
    // fails.
    ASSERT_EQ(::chmod((dir_ / "pop3init").c_str(), row.before), 0);

    CloseAndStart();
    EXPECT_EQ(w().ePassWord->text(), "secret");
    w().Save_Ini();
    EXPECT_EQ(ModeOf(dir_ / "pop3init"), 0600u);
    // Rows with a group or other read bit (0644, 0640) expect one log line; the owner-only row
    // expects none.
    const int expected = row.tightened ? 1 : 0;
    EXPECT_EQ(CountOf(w().reLog->toPlainText(), kTightened), expected);
    // JOBLOG.txt is kept in Shift_JIS, so it is converted before the Unicode message is counted.
    EXPECT_EQ(CountOf(sjis::ToUnicode(dir_.Read("JOBLOG.txt")), kTightened), expected);

    // On this start the file is already 0600. The count staying at `expected` shows that the
    // message is written once, not on every save.
    CloseAndStart();
    EXPECT_EQ(w().ePassWord->text(), "secret");
    w().Save_Ini();
    EXPECT_EQ(CountOf(sjis::ToUnicode(dir_.Read("JOBLOG.txt")), kTightened), expected);
}

// The naming lambda gives each instance its row name, for example
// Cases/PasswordModeTest.…/ReadableByAll.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordModeTest,
                         testing::Values(PasswordCase{"ReadableByAll", 0644, true},
                                         PasswordCase{"ReadableByTheGroup", 0640, true},
                                         PasswordCase{"OwnerOnly", 0600, false}),
                         [](const testing::TestParamInfo<PasswordCase>& info) {
                             return std::string(info.param.name);
                         });

struct DirectoryCase {
    const char* name;
    mode_t mode;
    bool warned;
};

void PrintTo(const DirectoryCase& row, std::ostream* out) {
    *out << row.name;
}

// Derives from IniTest rather than FileModeTest, so no umask is forced here.
class WorkingDirectoryTest : public IniTest, public testing::WithParamInterface<DirectoryCase> {};

TEST_P(WorkingDirectoryTest, ADirectoryOthersCanWriteToIsNamedAndTheProgramStillStarts) {
    const DirectoryCase& row = GetParam();
    // One condition line is written first. JokenCount being 1 after Start shows that loading went
    // on despite the warning.
    dir_.Write("CONDITIONS.txt", "kw\t\t\t\t\r\n");
    // SetUp made dir_ the working directory, so this chmod changes the directory the program
    // starts in.
    ASSERT_EQ(::chmod(dir_.path().c_str(), row.mode), 0);
    Start();
    if (row.warned) {
        // The responder answers a one-button box with that button, so Start returns and the box is
        // kept in `shown`.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, QStringLiteral("警告"));
        // The message quotes the working directory between 「 and 」, as current_path reports it.
        EXPECT_THAT(shown[0].text.toStdString(),
                    HasSubstr("「" + std::filesystem::current_path().string() + "」"));
    } else {
        EXPECT_TRUE(shown.empty());
    }
    EXPECT_EQ(w().JokenCount, 1);
    EXPECT_NO_THROW(w().Save_Ini());
}

// 0777 is warned about. 01777 is not, since the sticky bit stops others from removing or renaming
// files they do not own. 0755 is not, since only the owner can write.
INSTANTIATE_TEST_SUITE_P(Cases, WorkingDirectoryTest,
                         testing::Values(DirectoryCase{"WritableByAll", 0777, true},
                                         DirectoryCase{"WritableByAllWithStickyBit", 01777, false},
                                         DirectoryCase{"ReadableByAll", 0755, false}),
                         [](const testing::TestParamInfo<DirectoryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
