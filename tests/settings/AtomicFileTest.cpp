/*
 * Tests core::WriteFileAtomically and core::ReadFileIfExists on real files, each in a fresh
 * TempDir. The write tests check the resulting bytes. They also check that the directory ends with
 * exactly one entry, so no temporary is left behind after success or failure. Failures are forced
 * from outside: a file-size limit in a death-test child, a non-empty directory in the target's
 * place, a missing parent directory, and a FIFO. Each failure must raise a FileError that names
 * the path.
 */
#include "core/files/AtomicFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/settings/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

TEST(WriteFileAtomically, CreatesAndReplacesWithoutLeavingTemporaryFiles) {
    TempDir dir;
    // The payload holds a NUL and 0xFF, so the length-taking constructor is needed; a plain
    // literal would stop at the NUL and hide any truncation of bytes.
    core::WriteFileAtomically(dir / "pop3init", std::string("\0\x01\xFF", 3));
    EXPECT_EQ(dir.Read("pop3init"), std::string("\0\x01\xFF", 3));
    // A zero-length replacement must still replace the three old bytes rather than leave them.
    core::WriteFileAtomically(dir / "pop3init", "");
    EXPECT_EQ(dir.Read("pop3init"), "");
    EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(WriteFileAtomically, KeepsThePermissionsOfTheFileItReplaces) {
    TempDir dir;
    dir.Write("pop3init", "old");
    // The exact bits are set here so the check below compares against a known mode, not whatever
    // the umask produced.
    fs::permissions(dir / "pop3init", fs::perms::owner_read | fs::perms::owner_write);
    core::WriteFileAtomically(dir / "pop3init", "new");
    EXPECT_EQ(fs::status(dir / "pop3init").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WriteFileAtomically, WritesThroughASymbolicLink) {
    TempDir dir;
    fs::create_directory(dir / "real");
    dir.Write("real/Vestrel.ini", "old");
    // The link is absolute and points into real/; the save must replace the target's contents
    // while the link itself stays a link.
    fs::create_symlink(dir / "real" / "Vestrel.ini", dir / "Vestrel.ini");
    core::WriteFileAtomically(dir / "Vestrel.ini", "new");
    EXPECT_TRUE(fs::is_symlink(dir / "Vestrel.ini"));
    EXPECT_EQ(dir.Read("real/Vestrel.ini"), "new");
}

// Runs in a child process: the file size limit makes the write run out of
// room halfway, as on a full disk. Exits 0 when the save failed with an error
// naming the file.
[[noreturn]] void SaveBeyondTheSizeLimit(const fs::path& path) {
    // With SIGXFSZ ignored, passing RLIMIT_FSIZE makes the write fail with EFBIG instead of
    // killing the process, so the error can reach the catch.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 4096 bytes, so the 100000-byte payload runs out partway through
    // the write.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
        core::WriteFileAtomically(path, std::string(100000, 'k'));
    } catch (const core::FileError& error) {
        // _Exit leaves the forked child without running destructors or atexit handlers; 2 means an
        // error whose text lacks the file name, and 1 below means no error at all.
        std::_Exit(
            std::string(error.what()).find(path.filename().string()) != std::string::npos ? 0 : 2);
    }
    std::_Exit(1);
}

TEST(WriteFileAtomically, AWriteThatFailsMidwayLeavesTheOldFile) {
    TempDir dir;
    dir.Write("SENDLIST.txt", "old key\r\n");
    // EXPECT_EXIT runs the save in a child, so the size limit and the ignored signal never touch
    // the test process.
    EXPECT_EXIT(SaveBeyondTheSizeLimit(dir / "SENDLIST.txt"), testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir.Read("SENDLIST.txt"), "old key\r\n");
    EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(WriteFileAtomically, ARenameThatFailsLeavesWhatStoodThere) {
    TempDir dir;
    // A non-empty directory at the target makes the final rename fail; a count of one entry
    // afterwards shows the temporary was removed too.
    fs::create_directories(dir / "JOBLOG.txt" / "inside");
    EXPECT_THROW(core::WriteFileAtomically(dir / "JOBLOG.txt", "log"), core::FileError);
    EXPECT_TRUE(fs::is_directory(dir / "JOBLOG.txt" / "inside"));
    EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(WriteFileAtomically, AMissingDirectoryIsAnErrorNamingTheFile) {
    TempDir dir;
    try {
        core::WriteFileAtomically(dir / "gone" / "CONDITIONS.txt", "x");
        FAIL() << "no error";
    } catch (const core::FileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("CONDITIONS.txt"));
        // path() must give the full path asked for, not only the name inside the message.
        EXPECT_EQ(error.path(), dir / "gone" / "CONDITIONS.txt");
    }
}

TEST(ReadFileIfExists, GivesTheBytesOrNothingWhenMissing) {
    TempDir dir;
    // A missing file gives nullopt, unlike an existing empty file, which gives an empty string
    // below.
    EXPECT_EQ(core::ReadFileIfExists(dir / "JOBLOG.txt"), std::nullopt);
    dir.Write("JOBLOG.txt", std::string("a\0b\r\n", 5));
    EXPECT_EQ(core::ReadFileIfExists(dir / "JOBLOG.txt"), std::string("a\0b\r\n", 5));
    dir.Write("empty", "");
    EXPECT_EQ(core::ReadFileIfExists(dir / "empty"), "");
}

TEST(ReadFileIfExists, SomethingUnreadableInTheFilesPlaceIsAnErrorNamingIt) {
    TempDir dir;
    fs::create_directory(dir / "SENDLIST.txt");
    // A FIFO is not a regular file; for it the expected reason is the program's own text instead
    // of a system error string.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Why, in the system's words where it has them, in ours where not.
    const struct {
        const char* name;
        const char* why;
    } cases[] = {{"SENDLIST.txt", "Is a directory"}, {"pipe", "通常のファイルではありません"}};
    for (const auto& c : cases) {
        try {
            (void)core::ReadFileIfExists(dir / c.name);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const core::FileError& error) {
            // The whole message is compared, so the full path and the reason must appear with
            // exactly this framing.
            EXPECT_EQ(std::string(error.what()), "ファイル「" + (dir / c.name).string() +
                                                     "」を読み込めません (" + c.why + ").");
        }
    }
}

}  // namespace
