// The files of each mailbox: the first's in the working directory under
// their usual names, a further one's in an owner-only directory of its own,
// made before its first file and removed with everything in it.

#include "core/settings/MailboxFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/files/AtomicFile.h"
#include "tests/settings/ScopedUmask.h"
#include "tests/settings/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Gives the eight paths in the same order as kNames, so the two lists compare element by element.
std::vector<std::string> Paths(const MailboxFiles& files) {
    return {files.sendList, files.examined,     files.deleteList,   files.copyList,
            files.password, files.smtpPassword, files.refreshToken, files.clientSecret};
}

// The first mailbox uses these names directly in the working directory; a further mailbox uses
// them inside its own directory.
const std::vector<std::string> kNames = {"SENDLIST.txt", "EXAMINED.txt", "DELETELIST.txt",
                                         "COPYLIST.txt", "pop3init",     "smtpinit",
                                         "oauthinit",    "clientinit"};

// lstat reports a symlink's own mode rather than its target's. A missing path records a failure.
mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class MailboxFilesTest : public testing::Test {
protected:
    // FilesOfMailbox gives relative paths, so the test changes into the temporary directory;
    // TearDown changes back.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(previous_); }

    TempDir dir_;
    fs::path previous_;
    // Under umask 022 a new directory would be 0755. A result of 0700 therefore comes from the
    // code under test.
    ScopedUmask umask_{022};
};

TEST_F(MailboxFilesTest, TheFirstHasTheUsualNamesAFurtherOneTheSameInItsDirectory) {
    const MailboxFiles first = FilesOfMailbox(1);
    // The first mailbox has no directory of its own: the directory is empty and its files have
    // bare names.
    EXPECT_EQ(first.directory, "");
    EXPECT_EQ(Paths(first), kNames);
    const MailboxFiles second = FilesOfMailbox(2);
    EXPECT_EQ(second.directory, "MAILBOX2");
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        EXPECT_EQ(Paths(second)[i], "MAILBOX2/" + kNames[i]);
    }
    // The id is written in decimal without padding, so 12 gives MAILBOX12.
    EXPECT_EQ(FilesOfMailbox(12).sendList, "MAILBOX12/SENDLIST.txt");
    // An id below 1 throws invalid_argument.
    EXPECT_THROW((void)FilesOfMailbox(0), std::invalid_argument);
    EXPECT_THROW((void)FilesOfMailbox(-1), std::invalid_argument);
}

TEST_F(MailboxFilesTest, TheDirectoryIsMadeOwnerOnlyOnceAndAgainLeftAlone) {
    // For the first mailbox nothing is created, so the working directory stays empty.
    PrepareMailboxDirectory(FilesOfMailbox(1));
    EXPECT_EQ(dir_.EntryCount(), 0u);

    const MailboxFiles files = FilesOfMailbox(2);
    PrepareMailboxDirectory(files);
    ASSERT_TRUE(fs::is_directory("MAILBOX2"));
    EXPECT_EQ(ModeOf("MAILBOX2"), 0700);
    core::WriteFileAtomically(files.sendList, "key\r\n");
    // A second call on a directory that is already owner-only leaves its files as they were.
    PrepareMailboxDirectory(files);
    EXPECT_EQ(dir_.Read("MAILBOX2/SENDLIST.txt"), "key\r\n");
    EXPECT_EQ(ModeOf("MAILBOX2/SENDLIST.txt"), 0600);
}

TEST_F(MailboxFilesTest, ADirectoryOthersMayEnterIsMadeOwnerOnly) {
    // A directory that already exists but others may enter is narrowed to 0700 rather than
    // refused.
    ASSERT_EQ(::mkdir("MAILBOX3", 0755), 0);
    PrepareMailboxDirectory(FilesOfMailbox(3));
    EXPECT_EQ(ModeOf("MAILBOX3"), 0700);
}

// Files of the mailbox would go where the link points, or into someone
// else's directory: refused, and nothing changes there.
TEST_F(MailboxFilesTest, ALinkOrAFileInTheDirectorysPlaceIsRefused) {
    TempDir elsewhere;
    // The target is set to 0755 so that an unchanged mode afterwards shows the refused link was
    // not followed.
    ASSERT_EQ(::chmod(elsewhere.path().c_str(), 0755), 0);
    fs::create_directory_symlink(elsewhere.path(), "MAILBOX2");
    EXPECT_THROW(PrepareMailboxDirectory(FilesOfMailbox(2)), core::FileError);
    EXPECT_EQ(ModeOf(elsewhere.path()), 0755);

    // A regular file in the directory's place is refused with a FileError naming MAILBOX3, and its
    // content stays as it was.
    dir_.Write("MAILBOX3", "not a directory");
    try {
        PrepareMailboxDirectory(FilesOfMailbox(3));
        ADD_FAILURE() << "a file was taken for the directory";
    } catch (const core::FileError& error) {
        EXPECT_NE(std::string(error.what()).find("MAILBOX3"), std::string::npos) << error.what();
    }
    EXPECT_EQ(dir_.Read("MAILBOX3"), "not a directory");
}

TEST_F(MailboxFilesTest, AnotherUsersDirectoryIsRefused) {
    // Handing a directory to another owner needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a directory to another user needs root";
    }
    ASSERT_EQ(::mkdir("MAILBOX2", 0700), 0);
    // Owned by another uid but mode 0700: the owner check alone is what refuses it.
    ASSERT_EQ(::chown("MAILBOX2", 4242, 4242), 0);
    EXPECT_THROW(PrepareMailboxDirectory(FilesOfMailbox(2)), core::FileError);
}

TEST_F(MailboxFilesTest, RemovingAFurtherMailboxTakesItsDirectoryAndNothingElse) {
    const MailboxFiles second = FilesOfMailbox(2);
    PrepareMailboxDirectory(second);
    for (const auto& path : Paths(second)) {
        core::WriteFileAtomically(path, "x");
    }
    // A temporary file left by an interrupted atomic write must also go with the directory.
    dir_.Write("MAILBOX2/.SENDLIST.txt.tmp-1-0", "left by a crash");
    PrepareMailboxDirectory(FilesOfMailbox(3));
    core::WriteFileAtomically(FilesOfMailbox(3).sendList, "three");
    for (const auto& path : Paths(FilesOfMailbox(1))) {
        core::WriteFileAtomically(path, "first");
    }

    // Only MAILBOX2 goes. MAILBOX3 and the first mailbox's files in the working directory are
    // checked below as untouched.
    RemoveMailboxFiles(2);
    EXPECT_FALSE(fs::exists("MAILBOX2"));
    EXPECT_EQ(dir_.Read("MAILBOX3/SENDLIST.txt"), "three");
    for (const auto& name : kNames) {
        EXPECT_EQ(dir_.Read(name), "first") << name;
    }
    // Gone already: nothing to do.
    EXPECT_NO_THROW(RemoveMailboxFiles(2));
}

TEST_F(MailboxFilesTest, TheFirstMailboxsFilesAreNeverRemoved) {
    dir_.Write("SENDLIST.txt", "first");
    // The first mailbox's files lie in the working directory itself. Removal is refused with
    // invalid_argument and nothing is deleted.
    EXPECT_THROW(RemoveMailboxFiles(1), std::invalid_argument);
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), "first");
}

TEST_F(MailboxFilesTest, ALinkInTheDirectorysPlaceGoesAloneOnRemoval) {
    TempDir elsewhere;
    elsewhere.Write("SENDLIST.txt", "not ours");
    fs::create_directory_symlink(elsewhere.path(), "MAILBOX2");
    RemoveMailboxFiles(2);
    // symlink_status looks at the link itself; exists on a plain path would follow it to the
    // still-present target.
    EXPECT_FALSE(fs::exists(fs::symlink_status("MAILBOX2")));
    EXPECT_EQ(elsewhere.Read("SENDLIST.txt"), "not ours");
}

}  // namespace
