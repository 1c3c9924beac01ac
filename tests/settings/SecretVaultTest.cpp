// Where the secret vault keeps a secret, with a keyring of the test's own:
// which of the file and the keyring wins at start, what a save moves, writes
// or leaves alone, and what the job log is told. No real keyring is used.

#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/secrets/PasswordFile.h"
#include "core/secrets/SecretVault.h"
#include "core/settings/DataFiles.h"
#include "tests/settings/TempDir.h"

namespace {

using core::SecretStoreInUse;
using testing::ElementsAreArray;

// What the test's keyring does. Absent: no keyring is running (the vault is
// told so and must not ask it).
enum class Keyring { Absent, Available, Locked, RefusingWrites };

// The single keyring account every test uses: protocol, user and host.
const std::string kAccount = "pop3:taro@pop.example.jp";
// The message FakeKeyring throws when a read fails; the vault's note must carry it as its reason.
const std::string kReadFailure = "キーリングから " + kAccount + " の認証情報を読み出せませんでした";
const std::string kWriteFailure = "キーリングに " + kAccount + " の認証情報を保存できませんでした";
// The line the vault logs when its read fails. The note sink in Prepare adds the "log:" prefix and
// joins the text with the reason.
const std::string kUnreadableLine = "log:キーリングから読めませんでした　理由:" + kReadFailure;
// The line the vault logs when a keyring write fails and the secret goes to the file instead.
const std::string kFallbackLine =
    "log:キーリングに保存できないため、ファイルに保存します　理由:" + kWriteFailure;

// A keyring in memory that writes down every call ("read", "write", "remove")
// and lets the test look around while a write or a removal is asked for.
class FakeKeyring final : public core::SecretBackend {
public:
    // `entries` and `calls` refer to the fixture's members, so the test can still inspect them
    // after the vault takes ownership of this object.
    FakeKeyring(Keyring state, std::map<std::string, std::string>& entries,
                std::vector<std::string>& calls, std::function<void()> whileAsked)
        : state_(state), entries_(entries), calls_(calls), whileAsked_(std::move(whileAsked)) {}

    // Only a locked keyring fails reads; one that refuses writes still reads. A missing account
    // gives nullopt, not an error.
    std::optional<std::string> Read(const std::string& account) override {
        calls_.push_back("read");
        if (state_ == Keyring::Locked) {
            throw core::SecretBackendError("キーリングから " + account +
                                           " の認証情報を読み出せませんでした");
        }
        const auto found = entries_.find(account);
        return found == entries_.end() ? std::nullopt : std::optional(found->second);
    }
    // The hook runs before the refusal check, so it also sees writes that are then refused.
    void Write(const std::string& account, const std::string& secret) override {
        calls_.push_back("write");
        whileAsked_();
        RefuseUnlessOpen(account);
        entries_[account] = secret;
    }
    // Same order as Write: record the call, run the hook, refuse if shut, then erase.
    void Remove(const std::string& account) override {
        calls_.push_back("remove");
        whileAsked_();
        RefuseUnlessOpen(account);
        entries_.erase(account);
    }

private:
    // Absent is not refused here. In that state the vault is told that no keyring runs, and the
    // tables expect no calls at all.
    void RefuseUnlessOpen(const std::string& account) const {
        if (state_ == Keyring::Locked || state_ == Keyring::RefusingWrites) {
            throw core::SecretBackendError("キーリングに " + account +
                                           " の認証情報を保存できませんでした");
        }
    }

    Keyring state_;
    std::map<std::string, std::string>& entries_;
    std::vector<std::string>& calls_;
    std::function<void()> whileAsked_;
};

// The secret file beside the settings: none, one with the empty secret (what
// a save without a keyring leaves), or one with a secret.
struct FileHolding {
    // Without the file, `secret` stays empty. With it, "" is the secret that a save without a
    // keyring leaves.
    bool exists = false;
    std::string secret;
};
const FileHolding kNoFile{};
FileHolding FileWith(std::string secret) {
    return {true, std::move(secret)};
}

class SecretVaultTest : public testing::Test {
protected:
    // Seeds the keyring entry and the secret file, then builds the vault. The file is written with
    // key_, the same key the vault is given, so the vault can decode it.
    void Prepare(Keyring keyring, bool chosen, const std::optional<std::string>& entry,
                 const FileHolding& file) {
        if (entry) {
            entries_[kAccount] = *entry;
        }
        if (file.exists) {
            (void)core::WritePasswordFile(dir_ / kPasswordFileName, key_, file.secret);
        }
        // The hook lambda reaches whileKeyringAsked_ through `this` when it is called, so a test
        // can replace the hook after Prepare.
        vault_ = std::make_unique<core::SecretVault>(
            std::make_unique<FakeKeyring>(keyring, entries_, calls_,
                                          [this] { whileKeyringAsked_(); }),
            keyring != Keyring::Absent, key_, unread_,
            [this](const core::SecretNote& note) {
                // Each note is kept as one string, "log:" or "error:" followed by the text and the
                // reason, to compare with kUnreadableLine and kFallbackLine.
                notes_.push_back((note.kind == core::SecretNote::Kind::Log ? "log:" : "error:") +
                                 note.text + note.reason);
            },
            dir_.path());
        // The row's `chosen` is applied once the vault exists, before StoreInUse or Read is asked.
        vault_->ChooseKeyring(chosen);
    }

    // Decodes the file with the same key, so rows compare secrets rather than bytes.
    [[nodiscard]] FileHolding FileNow() const {
        if (!dir_.Exists(kPasswordFileName)) {
            return kNoFile;
        }
        return FileWith(core::ReadPasswordFile(dir_ / kPasswordFileName, key_).password);
    }
    [[nodiscard]] std::optional<std::string> EntryNow() const {
        const auto found = entries_.find(kAccount);
        return found == entries_.end() ? std::nullopt : std::optional(found->second);
    }

    // Pairs the password file name with kAccount; every Read and Save goes through this slot.
    const core::SecretSlot slot_{kPasswordFileName, kAccount};
    TempDir dir_;
    core::PasswordFileKey key_;
    UnreadFiles unread_;
    std::map<std::string, std::string> entries_;
    std::vector<std::string> calls_;
    std::vector<std::string> notes_;
    // The default hook checks nothing; the round-trip test replaces it.
    std::function<void()> whileKeyringAsked_ = [] {};
    std::unique_ptr<core::SecretVault> vault_;
};

// A start and a close without changes: what is read, and what the save of
// that same secret does to the keyring and the file.
struct RoundTrip {
    const char* name;
    Keyring keyring;
    bool chosen;  // the box パスワードをキーリングに保存
    std::optional<std::string> entryBefore;
    FileHolding fileBefore;
    // What StoreInUse reports right after Prepare, before any read.
    SecretStoreInUse shown;
    // What Read gives. The fields after it describe the state once that same secret has been saved
    // back.
    std::string read;
    std::optional<std::string> entryAfter;
    FileHolding fileAfter;
    // The exact keyring calls in order. `notes` lists the exact lines sent to the sink.
    std::vector<std::string> calls;
    std::vector<std::string> notes;
};

// Lets gtest print a failing row by its name.
std::ostream& operator<<(std::ostream& out, const RoundTrip& row) {
    return out << row.name;
}

class SecretVaultRoundTrip : public SecretVaultTest,
                             public testing::WithParamInterface<RoundTrip> {};

TEST_P(SecretVaultRoundTrip, ReadsAndSavesWhatWasRead) {
    const RoundTrip& row = GetParam();
    Prepare(row.keyring, row.chosen, row.entryBefore, row.fileBefore);
    // The file is removed only once the keyring has confirmed the write.
    whileKeyringAsked_ = [&] { EXPECT_EQ(dir_.Exists(kPasswordFileName), row.fileBefore.exists); };
    EXPECT_EQ(vault_->StoreInUse(), row.shown);

    // The secret that was read is saved back unchanged, as a close without edits would save it.
    const std::string secret = vault_->Read(slot_);
    EXPECT_EQ(secret, row.read);
    vault_->Save(slot_, secret);

    EXPECT_EQ(EntryNow(), row.entryAfter);
    const FileHolding file = FileNow();
    EXPECT_EQ(file.exists, row.fileAfter.exists);
    EXPECT_EQ(file.secret, row.fileAfter.secret);
    // ElementsAreArray checks order and count, so an extra keyring call fails the row.
    EXPECT_THAT(calls_, ElementsAreArray(row.calls));
    EXPECT_THAT(notes_, ElementsAreArray(row.notes));
}

// With the keyring running and chosen, a non-empty file wins without a read: it is written to the
// keyring and then removed. An empty file is removed after the entry is read and written back.
// With no keyring, the file is used, or "" when there is none; a save then writes the empty file
// and leaves the entry alone. A locked read gives "" and a log line. A refused write keeps the
// file and logs the fallback.
INSTANTIATE_TEST_SUITE_P(Table, SecretVaultRoundTrip,
                         testing::Values(
                             // What the keyring already holds is not written again (a close does
                             // not wake a locked keyring for nothing).
                             RoundTrip{"KeyringEntryWithoutFileIsNotWrittenAgain",
                                       Keyring::Available,
                                       true,
                                       "鍵-a1",
                                       kNoFile,
                                       SecretStoreInUse::Keyring,
                                       "鍵-a1",
                                       "鍵-a1",
                                       kNoFile,
                                       {"read"},
                                       {}},
                             // An older directory's file moves in; the file goes once the keyring
                             // confirmed the write.
                             RoundTrip{"FileMovesIntoTheKeyring",
                                       Keyring::Available,
                                       true,
                                       std::nullopt,
                                       FileWith("旧-b2"),
                                       SecretStoreInUse::Keyring,
                                       "旧-b2",
                                       "旧-b2",
                                       kNoFile,
                                       {"write"},
                                       {}},
                             // Written while the keyring was away or refused: newer than the entry.
                             RoundTrip{"NewerFileWinsOverTheEntry",
                                       Keyring::Available,
                                       true,
                                       "前-c3",
                                       FileWith("後-c3"),
                                       SecretStoreInUse::Keyring,
                                       "後-c3",
                                       "後-c3",
                                       kNoFile,
                                       {"write"},
                                       {}},
                             // A save without a keyring leaves the empty file; it hides nothing.
                             RoundTrip{"EmptyFileDoesNotHideTheEntry",
                                       Keyring::Available,
                                       true,
                                       "鍵-d4",
                                       FileWith(""),
                                       SecretStoreInUse::Keyring,
                                       "鍵-d4",
                                       "鍵-d4",
                                       kNoFile,
                                       {"read", "write"},
                                       {}},
                             RoundTrip{"WithoutKeyringTheFileIsKept",
                                       Keyring::Absent,
                                       true,
                                       "鍵-e5",
                                       FileWith("ファイル-e5"),
                                       SecretStoreInUse::FileWithoutKeyring,
                                       "ファイル-e5",
                                       "鍵-e5",
                                       FileWith("ファイル-e5"),
                                       {},
                                       {}},
                             RoundTrip{"WithoutKeyringOrFileTheEmptyFileIsWritten",
                                       Keyring::Absent,
                                       true,
                                       "鍵-f6",
                                       kNoFile,
                                       SecretStoreInUse::FileWithoutKeyring,
                                       "",
                                       "鍵-f6",
                                       FileWith(""),
                                       {},
                                       {}},
                             RoundTrip{"FilesChosenLeaveTheKeyringAlone",
                                       Keyring::Available,
                                       false,
                                       "鍵-g7",
                                       FileWith("ファイル-g7"),
                                       SecretStoreInUse::File,
                                       "ファイル-g7",
                                       "鍵-g7",
                                       FileWith("ファイル-g7"),
                                       {},
                                       {}},
                             // The entry that could not be read is not the empty field: neither a
                             // removal nor an empty file.
                             RoundTrip{"LockedEntryIsNeitherRemovedNorHidden",
                                       Keyring::Locked,
                                       true,
                                       "鍵-h8",
                                       kNoFile,
                                       SecretStoreInUse::Keyring,
                                       "",
                                       "鍵-h8",
                                       kNoFile,
                                       {"read"},
                                       {kUnreadableLine}},
                             RoundTrip{"LockedKeyringFallsBackToTheFile",
                                       Keyring::Locked,
                                       true,
                                       std::nullopt,
                                       FileWith("保留-i9"),
                                       SecretStoreInUse::Keyring,
                                       "保留-i9",
                                       std::nullopt,
                                       FileWith("保留-i9"),
                                       {"write"},
                                       {kFallbackLine}},
                             RoundTrip{"RefusedWriteKeepsTheFileAndTheOldEntry",
                                       Keyring::RefusingWrites,
                                       true,
                                       "前-j0",
                                       FileWith("後-j0"),
                                       SecretStoreInUse::Keyring,
                                       "後-j0",
                                       "前-j0",
                                       FileWith("後-j0"),
                                       {"write"},
                                       {kFallbackLine}},
                             RoundTrip{"RefusingKeyringStillGivesItsEntry",
                                       Keyring::RefusingWrites,
                                       true,
                                       "鍵-k1",
                                       kNoFile,
                                       SecretStoreInUse::Keyring,
                                       "鍵-k1",
                                       "鍵-k1",
                                       kNoFile,
                                       {"read"},
                                       {}}),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             // Each instance is named after its row, so a failure names the case.
                             return std::string(info.param.name);
                         });

// A secret the user changed after the start, saved twice (a save, then the
// close): the keyring is written once, or the file takes it with one line
// per refused save.
struct Change {
    const char* name;
    Keyring keyring;
    std::optional<std::string> entryBefore;
    // The secret saved after the start, which differs from entryBefore.
    std::string typed;
    std::optional<std::string> entryAfter;
    FileHolding fileAfter;
    std::vector<std::string> calls;
    std::vector<std::string> notes;
};

std::ostream& operator<<(std::ostream& out, const Change& row) {
    return out << row.name;
}

class SecretVaultChange : public SecretVaultTest, public testing::WithParamInterface<Change> {};

TEST_P(SecretVaultChange, SavesTheNewSecret) {
    const Change& row = GetParam();
    // Every row starts with the keyring chosen and no secret file.
    Prepare(row.keyring, true, row.entryBefore, kNoFile);
    (void)vault_->Read(slot_);
    // Saving the same secret twice shows that an accepted change reaches the keyring once, while a
    // refused one is tried again and logged again on each save.
    vault_->Save(slot_, row.typed);
    vault_->Save(slot_, row.typed);

    EXPECT_EQ(EntryNow(), row.entryAfter);
    const FileHolding file = FileNow();
    EXPECT_EQ(file.exists, row.fileAfter.exists);
    EXPECT_EQ(file.secret, row.fileAfter.secret);
    EXPECT_THAT(calls_, ElementsAreArray(row.calls));
    EXPECT_THAT(notes_, ElementsAreArray(row.notes));
}

// A typed secret is written once, and an emptied one removes the entry once. When writes are
// refused, both saves try, fail and put the secret in the file, and the entry keeps its old value.
// A locked keyring also logs its failed read first.
INSTANTIATE_TEST_SUITE_P(
    Table, SecretVaultChange,
    testing::Values(Change{"TypedSecretIsWrittenOnce",
                           Keyring::Available,
                           std::nullopt,
                           "新-l2",
                           "新-l2",
                           kNoFile,
                           {"read", "write"},
                           {}},
                    Change{"EmptiedSecretRemovesTheEntryOnce",
                           Keyring::Available,
                           "鍵-m3",
                           "",
                           std::nullopt,
                           kNoFile,
                           {"read", "remove"},
                           {}},
                    Change{"RefusedSecretGoesToTheFile",
                           Keyring::RefusingWrites,
                           "鍵-n4",
                           "新-n4",
                           "鍵-n4",
                           FileWith("新-n4"),
                           {"read", "write", "write"},
                           {kFallbackLine, kFallbackLine}},
                    // Typing a secret over the entry that could not be read replaces it.
                    Change{"LockedEntryGivesWayToATypedSecret",
                           Keyring::Locked,
                           "鍵-o5",
                           "新-o5",
                           "鍵-o5",
                           FileWith("新-o5"),
                           {"read", "write", "write"},
                           {kUnreadableLine, kFallbackLine, kFallbackLine}}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

}  // namespace
