// Permission bits of the files the program writes and of the directory it
// works in.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <ostream>

#include "core/files/AtomicFile.h"
#include "tests/settings/ScopedUmask.h"
#include "tests/settings/TempDir.h"

namespace {

// lstat reports a symbolic link's own bits rather than its target's. The 07777 mask keeps the
// permission, setuid, setgid and sticky bits and drops the file-type bits. On failure the zeroed
// struct yields 0 after the failure is recorded.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        ADD_FAILURE() << "no " << path;
    }
    return info.st_mode & 07777;
}

struct WriteCase {
    const char* name;
    mode_t umask;
    std::optional<mode_t> before;  // nothing: the file is new
    bool secret;
    mode_t after;
    bool tightened;  // what WriteSecretFileAtomically answers
};

// Prints only the row's name in gtest output instead of the struct's raw bytes.
void PrintTo(const WriteCase& row, std::ostream* out) {
    *out << row.name;
}

class WriteModeTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteModeTest, GivesTheFileItsBits) {
    const WriteCase& row = GetParam();
    ScopedUmask mask(row.umask);
    TempDir dir;
    const auto path = dir / "file";
    if (row.before) {
        dir.Write("file", "old");
        // chmod is not affected by the umask, so the file to be replaced starts with exactly the
        // row's mode.
        ASSERT_EQ(::chmod(path.c_str(), *row.before), 0);
    }
    if (row.secret) {
        EXPECT_EQ(core::WriteSecretFileAtomically(path, "new"), row.tightened);
    } else {
        core::WriteFileAtomically(path, "new");
    }
    EXPECT_EQ(dir.Read("file"), "new");
    EXPECT_EQ(ModeOf(path), row.after) << std::oct << ModeOf(path);
}

// A new file comes out 0600 under umask 0 or 022, but the umask still clears bits: 0600 with umask
// 0277 gives 0400. An existing file keeps its bits, except that a secret write drops group and
// other bits, as from 0644 or 0602 to 0600, and answers true. A 0400 secret keeps its bits and
// answers false.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteModeTest,
    testing::Values(WriteCase{"NewFileIsOwnerOnly", 022, std::nullopt, false, 0600, false},
                    WriteCase{"NewFileIsOwnerOnlyWhateverTheUmaskLeaves", 0, std::nullopt, false,
                              0600, false},
                    WriteCase{"TheUmaskStillTakesItsBits", 0277, std::nullopt, false, 0400, false},
                    WriteCase{"OwnerOnlyFileStaysOwnerOnly", 022, 0600, false, 0600, false},
                    WriteCase{"AFileTheUserSharedKeepsItsBits", 022, 0644, false, 0644, false},
                    WriteCase{"NewSecretIsOwnerOnly", 0, std::nullopt, true, 0600, false},
                    WriteCase{"OwnerOnlySecretIsNotReported", 022, 0600, true, 0600, false},
                    WriteCase{"WorldReadableSecretIsTightened", 022, 0644, true, 0600, true},
                    WriteCase{"GroupReadableSecretIsTightened", 022, 0640, true, 0600, true},
                    WriteCase{"OthersWritableSecretIsTightened", 022, 0602, true, 0600, true},
                    WriteCase{"ReadOnlySecretKeepsTheOwnerBits", 022, 0400, true, 0400, false}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// The link is relative, so the checks read the target file real, whose 0644 must become 0600 while
// the link stays in place.
TEST(WriteModeTest, AReplacedSecretBehindALinkIsTightenedAndTheLinkStays) {
    ScopedUmask mask(022);
    TempDir dir;
    dir.Write("real", "old");
    ASSERT_EQ(::chmod((dir / "real").c_str(), 0644), 0);
    std::filesystem::create_symlink("real", dir / "link");
    EXPECT_TRUE(core::WriteSecretFileAtomically(dir / "link", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(dir.Read("real"), "new");
    EXPECT_EQ(ModeOf(dir / "real"), 0600u);
}

struct DirectoryCase {
    const char* name;
    mode_t mode;
    bool othersCanReplace;
};

void PrintTo(const DirectoryCase& row, std::ostream* out) {
    *out << row.name;
}

class DirectoryModeTest : public testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryModeTest, SaysWhetherOthersCanReplaceFiles) {
    const DirectoryCase& row = GetParam();
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), row.mode), 0);
    EXPECT_EQ(core::OthersCanReplaceFilesIn(dir.path()), row.othersCanReplace);
    ::chmod(dir.path().c_str(), 0700);
}

// Only a world-writable directory without the sticky bit counts. Group write alone is not
// reported, and with 01777 the sticky bit stops others from removing or renaming files they do not
// own.
INSTANTIATE_TEST_SUITE_P(Cases, DirectoryModeTest,
                         testing::Values(DirectoryCase{"OwnerOnly", 0700, false},
                                         DirectoryCase{"ReadableByAll", 0755, false},
                                         DirectoryCase{"GroupWritable", 0775, false},
                                         DirectoryCase{"WorldWritable", 0777, true},
                                         DirectoryCase{"WorldWritableWithStickyBit", 01777, false}),
                         [](const testing::TestParamInfo<DirectoryCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DirectoryModeTest, AMissingDirectoryIsNoWarning) {
    TempDir dir;
    // A path that does not exist answers false instead of throwing.
    EXPECT_FALSE(core::OthersCanReplaceFilesIn(dir / "missing"));
}

}  // namespace
