#include "core/secrets/SecretVault.h"

#include <system_error>
#include <utility>

#include "core/files/AtomicFile.h"

namespace core {

namespace {

// The gaps before 理由 and ファイル名 are full-width spaces, as in the pass's
// log lines.
constexpr std::string_view kUnreadableKeyring = "キーリングから読めませんでした　理由:";
constexpr std::string_view kRefusedWrite =
    "キーリングに保存できないため、ファイルに保存します　理由:";
constexpr std::string_view kPasswordTightened =
    "パスワードファイルを他のユーザーが読めないように変更しました　ファイル名:";

}  // namespace

SecretVault::SecretVault(std::unique_ptr<SecretBackend> keyring, bool keyringAvailable,
                         const PasswordFileKey& key, UnreadFiles& unread, Notes notes,
                         std::filesystem::path directory)
    : keyring_(std::move(keyring)),
      keyringAvailable_(keyringAvailable),
      key_(key),
      unread_(unread),
      notes_(std::move(notes)),
      directory_(std::move(directory)) {}

SecretStoreInUse SecretVault::StoreInUse() const {
    if (UsingKeyring()) {
        return SecretStoreInUse::Keyring;
    }
    return keyringChosen_ ? SecretStoreInUse::FileWithoutKeyring : SecretStoreInUse::File;
}

std::filesystem::path SecretVault::PathOf(std::string_view file) const {
    return directory_ / std::filesystem::path(file);
}

// A file that holds a secret was written after the keyring's entry (a write
// the keyring confirmed removes it): the keyring was missing or refused, so
// the file wins, and moves at the next save. An empty file is what a save
// without a keyring always leaves, and does not hide the keyring's secret.
std::string SecretVault::Read(const SecretSlot& slot) {
    std::string fromFile = ReadFile(slot.file);
    if (!fromFile.empty() || !UsingKeyring()) {
        return fromFile;
    }
    try {
        std::string secret = keyring_->Read(slot.account).value_or("");
        keyringHolds_[slot.account] = secret;
        return secret;
    } catch (const SecretBackendError& error) {
        notes_({SecretNote::Kind::Log, std::string(kUnreadableKeyring), error.what()});
        // The empty field is not the secret: a save must not remove the
        // entry for it, only replace it with one the user gives.
        unread_.Remember(slot.file, "");
    }
    return {};
}

void SecretVault::Save(const SecretSlot& slot, const std::string& secret) {
    // A file that could not be read at start keeps what it holds until
    // there is something new to keep.
    if (!unread_.MayWrite(slot.file, secret)) {
        return;
    }
    if (UsingKeyring()) {
        // Nothing to do when the keyring already holds it and no file is
        // left: a close does not wake a locked keyring for nothing.
        const auto held = keyringHolds_.find(slot.account);
        std::error_code ignored;
        if (held != keyringHolds_.end() && held->second == secret &&
            !std::filesystem::exists(PathOf(slot.file), ignored)) {
            return;
        }
        try {
            if (secret.empty()) {
                keyring_->Remove(slot.account);
            } else {
                keyring_->Write(slot.account, secret);
            }
            keyringHolds_[slot.account] = secret;
            std::filesystem::remove(PathOf(slot.file));
            unread_.Written(slot.file);
            return;
        } catch (const SecretBackendError& error) {
            notes_({SecretNote::Kind::Log, std::string(kRefusedWrite), error.what()});
        }
    }
    SaveFile(slot.file, secret);
}

// A file that does not decode is deleted silently. One that the key settings
// cannot read (already reported) is left alone, as a file that could not be
// read is: the right settings may still read it.
std::string SecretVault::ReadFile(std::string_view file) {
    std::string secret;
    try {
        auto reading = ReadPasswordFile(PathOf(file), key_);
        if (reading.outcome == PasswordFileReading::Outcome::LeftAlone) {
            unread_.Remember(file, "");
        }
        secret = std::move(reading.password);
    } catch (const FileError& error) {
        notes_({SecretNote::Kind::Error, {}, error.what()});
        unread_.Remember(file, "");
    }
    return secret;
}

// The POP3 password's file on every save, also for an empty password; the
// others only once they have something to hold. Every copy of the program
// knows the cipher's default key, so a file that others can read gives them
// the password: an older version wrote it so, and the log says once that it
// no longer is.
void SecretVault::SaveFile(std::string_view file, const std::string& secret) {
    if (!unread_.MayWrite(file, secret)) {
        return;
    }
    std::error_code ignored;
    if (file != kPasswordFileName && secret.empty() &&
        !std::filesystem::exists(PathOf(file), ignored)) {
        return;
    }
    if (WritePasswordFile(PathOf(file), key_, secret)) {
        notes_({SecretNote::Kind::Log, std::string(kPasswordTightened).append(file), {}});
    }
    unread_.Written(file);
}

}  // namespace core
