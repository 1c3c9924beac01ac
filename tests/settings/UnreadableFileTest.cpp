// Files that exist but cannot be read at start, saves that fail, and what a
// check pass leaves on disk.

#include <gmock/gmock.h>

#include <QLineEdit>

#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/files/AtomicFile.h"
#include "platform/LogView.h"
#include "tests/settings/IniFixture.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// A directory in a file's place: it cannot be read as the file, and a rename
// cannot replace it while it holds something.
void Block(const TempDir& dir, const char* name) {
    // create_directories makes both the named directory and a child, so the named directory is not
    // empty.
    fs::create_directories(dir / name / "inside");
}

// Two blocked files give two error dialogs, in load order. The readable files still load: one
// condition row and the log text.
TEST_F(IniTest, UnreadableFilesAreNamedTheOtherStepsRunAndNothingIsWrittenOverThem) {
    Block(dir_, "Vestrel.ini");
    Block(dir_, "SENDLIST.txt");
    dir_.Write("CONDITIONS.txt", "kw\t\t\t\t\r\n");
    dir_.Write("JOBLOG.txt", "line\r\n");
    Start();
    // ASSERT, so that shown[0] and shown[1] exist before they are indexed.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("エラー"));
    EXPECT_THAT(shown[0].text.toStdString(), HasSubstr("Vestrel.ini"));
    EXPECT_THAT(shown[1].text.toStdString(), HasSubstr("SENDLIST.txt"));
    EXPECT_EQ(w().JokenCount, 1);
    EXPECT_EQ(w().reLog->toPlainText(), "line");

    // Nothing was changed, so the save writes nothing over the blocked entries or the conditions
    // file.
    EXPECT_NO_THROW(w().Save_Ini());
    EXPECT_TRUE(fs::is_directory(dir_ / "Vestrel.ini" / "inside"));
    EXPECT_TRUE(fs::is_directory(dir_ / "SENDLIST.txt" / "inside"));
    EXPECT_EQ(dir_.Read("CONDITIONS.txt"), "kw\t\t\t\t\r\n");
}

TEST_F(IniTest, UnreadableListsOfWorkStillToDoAreNamedAndLeftAlone) {
    Block(dir_, "DELETELIST.txt");
    Block(dir_, "COPYLIST.txt");
    Start();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_THAT(shown[0].text.toStdString(), HasSubstr("DELETELIST.txt"));
    EXPECT_THAT(shown[1].text.toStdString(), HasSubstr("COPYLIST.txt"));
    EXPECT_NO_THROW(w().Save_Ini());
    EXPECT_TRUE(fs::is_directory(dir_ / "DELETELIST.txt" / "inside"));
    EXPECT_TRUE(fs::is_directory(dir_ / "COPYLIST.txt" / "inside"));
}

// Once a value has changed, the settings file must be written, so the save throws FileError naming
// the file. After the blocking directory is removed, the same save succeeds.
TEST_F(IniTest, AChangedValueOfAnUnreadableFileIsSavedOrTheSaveFails) {
    Block(dir_, "Vestrel.ini");
    Start();
    w().eSMTP->setText("changed");
    try {
        w().Save_Ini();
        FAIL() << "no error";
    } catch (const core::FileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Vestrel.ini"));
    }
    fs::remove_all(dir_ / "Vestrel.ini");
    w().Save_Ini();
    EXPECT_THAT(dir_.Read("Vestrel.ini"), HasSubstr("\r\nSMTP=changed\r\n"));
}

// Files are saved in a fixed order. The log is written before the blocked conditions file fails,
// and the send list, which comes later, keeps its old content.
TEST_F(IniTest, ASaveEndsAtTheStepThatFailsAndLaterFilesKeepTheirContent) {
    dir_.Write("SENDLIST.txt", "old\r\n");
    Start();
    w().watch().SendList().Append("new");
    w().MakeLog("logged");
    Block(dir_, "CONDITIONS.txt");
    EXPECT_THROW(w().Save_Ini(), core::FileError);
    EXPECT_THAT(dir_.Read("JOBLOG.txt"), HasSubstr("logged"));
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), "old\r\n");
}

TEST_F(IniTest, APassThatAddedKeysOrLinesHasThemWrittenAtOnce) {
    Start();
    // Nothing was added yet, so neither list file is created.
    w().SaveAfterPass();
    EXPECT_FALSE(dir_.Exists("SENDLIST.txt"));
    EXPECT_FALSE(dir_.Exists("JOBLOG.txt"));

    w().watch().SendList().Append("20261215100000subject");
    w().MakeLog("handled");
    w().SaveAfterPass();
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), "20261215100000subject\r\n");
    EXPECT_THAT(dir_.Read("JOBLOG.txt"), HasSubstr("handled]\r\n"));
    // Settings and conditions wait for the close.
    EXPECT_FALSE(dir_.Exists("Vestrel.ini"));
    EXPECT_FALSE(dir_.Exists("CONDITIONS.txt"));

    // A pass that added nothing writes nothing.
    fs::remove(dir_ / "SENDLIST.txt");
    fs::remove(dir_ / "JOBLOG.txt");
    w().SaveAfterPass();
    EXPECT_FALSE(dir_.Exists("SENDLIST.txt"));
    EXPECT_FALSE(dir_.Exists("JOBLOG.txt"));

    // Only the file that received new lines is written.
    w().MakeLog("only a log line");
    w().SaveAfterPass();
    EXPECT_FALSE(dir_.Exists("SENDLIST.txt"));
    EXPECT_THAT(dir_.Read("JOBLOG.txt"), HasSubstr("only a log line]\r\n"));
}

}  // namespace
