// The password file and its key: the key settings parsed once, what reading
// the file comes to, and what writing it leaves on disk.

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/files/AtomicFile.h"
#include "core/files/ProfileFile.h"
#include "core/secrets/PasswordFile.h"
#include "core/settings/SettingsFile.h"
#include "crypt/PasswordCipher.h"
#include "tests/settings/ScopedUmask.h"
#include "tests/settings/TempDir.h"

namespace {

using core::PasswordFileKey;
using Outcome = core::PasswordFileReading::Outcome;
using testing::HasSubstr;

// These are the eight bytes that the hex text "0011223344556677" of OtherKey and of the Others
// case must parse to.
const cipher::PasswordIV kOtherIv = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

// This key is usable but is not the built-in one, so a round trip with it shows that the file
// follows the settings.
PasswordFileKey OtherKey() {
    return ParsePasswordKey("other key", "0011223344556677");
}

// The default argument is a default-constructed key, which WithoutSettingsIsTheBuiltInOne shows to
// be the built-in key and IV.
std::string Encoded(std::string_view password, const PasswordFileKey& key = {}) {
    return cipher::Encode(password, key.text, key.iv);
}

// The key settings.

struct KeyCase {
    const char* name;
    std::string key;
    std::string iv;
    cipher::PasswordIV parsed;         // when usable
    // When this is empty, the key must be usable and its iv must equal parsed. When it is set,
    // parsed is not checked, and the problem text must contain this setting name.
    std::optional<std::string> named;  // the key the problem names
};

// Failure output and test names show the case name instead of the struct bytes.
void PrintTo(const KeyCase& row, std::ostream* out) {
    *out << row.name;
}

class PasswordKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(PasswordKeyTest, IsParsedOnceWhenTheSettingsAreRead) {
    const KeyCase& row = GetParam();
    // The key is parsed while the profile is read, together with the other settings, and is not
    // parsed again at each use.
    const auto reading = ReadExtraSettings(
        core::ProfileFile("[ENV]\r\nPasswordKey=" + row.key + "\r\nPasswordIV=" + row.iv + "\r\n"));
    const PasswordFileKey& key = reading.values.passwordFileKey;
    // The key text stays as written, even when it is unusable.
    EXPECT_EQ(key.text, row.key);
    EXPECT_EQ(key.Usable(), !row.named);
    if (row.named) {
        ASSERT_TRUE(key.problem);
        EXPECT_THAT(*key.problem, HasSubstr(*row.named));
        // Told once, with the words the key carries.
        EXPECT_THAT(reading.problems, testing::ElementsAre(*key.problem));
        EXPECT_EQ(PasswordCipherProblem(reading.values), key.problem);
    } else {
        EXPECT_EQ(key.iv, row.parsed);
        EXPECT_TRUE(reading.problems.empty());
    }
}

// Hex digits in the IV are read without regard to case. "a1b2" gives only two of the eight bytes.
// When both settings are bad, the problem names PasswordKey.
INSTANTIATE_TEST_SUITE_P(
    Settings, PasswordKeyTest,
    testing::Values(
        KeyCase{"Defaults", "Qtrvz907kxpw", "a148faa8d76b100a", cipher::kDefaultPasswordIV, {}},
        KeyCase{"Others", "other key", "0011223344556677", kOtherIv, {}},
        KeyCase{"UpperCaseIv", "k", "A11A8242A972E442", cipher::kDefaultPasswordIV, {}},
        KeyCase{"EmptyKey", "", "a148faa8d76b100a", {}, "PasswordKey"},
        KeyCase{"ShortIv", "k", "a1b2", {}, "PasswordIV"},
        KeyCase{"IvNotHex", "k", "a1e9y7l9j2t7528l", {}, "PasswordIV"},
        KeyCase{"EmptyKeyAndBadIvNameTheKey", "", "xyz", {}, "PasswordKey"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordKey, WithoutSettingsIsTheBuiltInOne) {
    const PasswordFileKey key;
    EXPECT_TRUE(key.Usable());
    EXPECT_EQ(key.text, cipher::kDefaultPasswordKey);
    EXPECT_EQ(key.iv, cipher::kDefaultPasswordIV);
    // A profile with no PasswordKey or PasswordIV lines gives no problem.
    EXPECT_FALSE(ReadExtraSettings(core::ProfileFile()).values.passwordFileKey.problem);
}

// Reading.

struct ReadCase {
    const char* name;
    std::optional<std::string> file;  // nothing: no file
    PasswordFileKey key;
    Outcome outcome;
    std::string password;
    // This says whether pop3init exists afterwards; when it does, its bytes must be unchanged.
    bool fileStays;
    std::string reason;  // a part of it; LeftAlone only
};

void PrintTo(const ReadCase& row, std::ostream* out) {
    *out << row.name;
}

class ReadPasswordFileTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadPasswordFileTest, GivesThePasswordOrSaysWhatBecameOfTheFile) {
    const ReadCase& row = GetParam();
    TempDir dir;
    if (row.file) {
        dir.Write("pop3init", *row.file);
    }
    const auto reading = core::ReadPasswordFile(dir / "pop3init", row.key);
    EXPECT_EQ(reading.outcome, row.outcome);
    EXPECT_EQ(reading.password, row.password);
    EXPECT_EQ(dir.Exists("pop3init"), row.fileStays);
    if (row.fileStays) {
        // Reading never rewrites a file that it keeps.
        EXPECT_EQ(dir.Read("pop3init"), *row.file);
    }
    if (row.outcome == Outcome::LeftAlone) {
        EXPECT_THAT(reading.reason, HasSubstr(row.reason));
        // A LeftAlone reason is exactly the key's problem text; every other outcome has an empty
        // reason.
        EXPECT_EQ(reading.reason, row.key.problem);
    } else {
        EXPECT_EQ(reading.reason, "");
    }
}

// An empty file and a missing file both read as an empty password. Thirteen undecodable bytes are
// removed under a usable key, but are kept under an unusable one. An unusable key with no file is
// still a plain Read.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadPasswordFileTest,
    testing::Values(
        ReadCase{"Good", Encoded("secret"), {}, Outcome::Read, "secret", true, ""},
        ReadCase{"GoodWithOtherSettings", Encoded("secret", OtherKey()), OtherKey(), Outcome::Read,
                 "secret", true, ""},
        ReadCase{"EmptyPassword", Encoded(""), {}, Outcome::Read, "", true, ""},
        ReadCase{"EmptyFile", "", {}, Outcome::Read, "", true, ""},
        ReadCase{"Missing", std::nullopt, {}, Outcome::Read, "", false, ""},
        ReadCase{"UndecodableIsRemoved", std::string(13, 'x'), {}, Outcome::Removed, "", false, ""},
        ReadCase{"EmptyKeyLeavesItAlone", Encoded("secret"),
                 ParsePasswordKey("", "a148faa8d76b100a"), Outcome::LeftAlone, "", true,
                 "PasswordKey"},
        ReadCase{"BadIvLeavesItAlone", Encoded("secret"), ParsePasswordKey("Qtrvz907kxpw", "a1b2"),
                 Outcome::LeftAlone, "", true, "PasswordIV"},
        ReadCase{"BadIvLeavesEvenAnUndecodableOneAlone", std::string(13, 'x'),
                 ParsePasswordKey("Qtrvz907kxpw", "a1b2"), Outcome::LeftAlone, "", true,
                 "PasswordIV"},
        ReadCase{"UnusableKeyAndNoFile", std::nullopt, ParsePasswordKey("", "a1b2"), Outcome::Read,
                 "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadPasswordFile, ADirectoryInItsPlaceIsAFileErrorAndStays) {
    TempDir dir;
    std::filesystem::create_directory(dir / "pop3init");
    // Unlike an undecodable file, a directory in the file's place throws FileError and is left on
    // disk.
    EXPECT_THROW((void)core::ReadPasswordFile(dir / "pop3init", {}), core::FileError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "pop3init"));
}

// Writing.

struct WriteCase {
    const char* name;
    std::string password;
    PasswordFileKey key;
    std::optional<mode_t> before;  // nothing: no file yet
    // This is the expected return value of WritePasswordFile, true only when an existing file had
    // bits for the group or for others.
    bool tightened;
};

void PrintTo(const WriteCase& row, std::ostream* out) {
    *out << row.name;
}

class WritePasswordFileTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WritePasswordFileTest, WritesTheCipherBytesOwnerOnlyAndReadsBack) {
    const WriteCase& row = GetParam();
    // The umask is permissive, so the 0600 checked below must come from WritePasswordFile itself.
    ScopedUmask mask(022);
    TempDir dir;
    const auto path = dir / "pop3init";
    if (row.before) {
        // The earlier content, "old bytes", must be replaced whole by the cipher bytes.
        dir.Write("pop3init", "old bytes");
        ASSERT_EQ(::chmod(path.c_str(), *row.before), 0);
    }
    EXPECT_EQ(core::WritePasswordFile(path, row.key, row.password), row.tightened);
    EXPECT_EQ(dir.Read("pop3init"), Encoded(row.password, row.key));
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The file is read back with the same key, so the written bytes must decode to the exact
    // password.
    const auto reading = core::ReadPasswordFile(path, row.key);
    EXPECT_EQ(reading.outcome, Outcome::Read);
    EXPECT_EQ(reading.password, row.password);
}

// AnyBytes holds a NUL, CR LF and high bytes, so the password is treated as bytes. The 0644 and
// 0640 cases report tightening; new files and 0600 files do not.
INSTANTIATE_TEST_SUITE_P(
    Files, WritePasswordFileTest,
    testing::Values(WriteCase{"New", "secret", {}, std::nullopt, false},
                    WriteCase{"EmptyIsOneBlock", "", {}, std::nullopt, false},
                    WriteCase{"EightBytesTakeTwoBlocks", "12345678", {}, 0600, false},
                    WriteCase{"AnyBytes", std::string("\x82\xa0\0\r\n\xff", 6), {}, 0600, false},
                    WriteCase{"OtherSettings", "secret", OtherKey(), std::nullopt, false},
                    WriteCase{"ReadableByAllIsTightened", "secret", {}, 0644, true},
                    WriteCase{"ReadableByTheGroupIsTightened", "secret", {}, 0640, true},
                    WriteCase{"OwnerOnlyStays", "secret", {}, 0600, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WritePasswordFile, AnUnusableKeySaysWhyAndWritesNothing) {
    TempDir dir;
    const auto key = ParsePasswordKey("Qtrvz907kxpw", "a1b2");
    dir.Write("pop3init", "kept");
    try {
        (void)core::WritePasswordFile(dir / "pop3init", key, "typed");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // The error message is exactly the key's problem text.
        EXPECT_EQ(std::string(error.what()), *key.problem);
    }
    EXPECT_EQ(dir.Read("pop3init"), "kept");
    // A single entry shows that no temporary or partial file was left beside the old one.
    EXPECT_EQ(dir.EntryCount(), 1u);
}

}  // namespace
