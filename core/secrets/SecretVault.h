#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/secrets/PasswordFile.h"
#include "core/settings/DataFiles.h"

namespace core {

// A keyring refused, failed or did not answer. The message is a sentence for
// the user; it never holds the secret.
class SecretBackendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where secrets are kept by account: the desktop's keyring, behind the
// window's adapter. Each call throws SecretBackendError when the keyring
// refuses it or does not answer.
class SecretBackend {
public:
    SecretBackend() = default;
    virtual ~SecretBackend() = default;
    SecretBackend(const SecretBackend&) = delete;
    SecretBackend& operator=(const SecretBackend&) = delete;

    // The secret kept for `account`; nullopt when there is none.
    [[nodiscard]] virtual std::optional<std::string> Read(const std::string& account) = 0;
    // Returns only once the keyring confirmed it.
    virtual void Write(const std::string& account, const std::string& secret) = 0;
    // An account without a secret is fine.
    virtual void Remove(const std::string& account) = 0;
};

// One secret: its encrypted file beside the settings and its keyring account.
struct SecretSlot {
    std::string_view file;
    std::string account;
};

// Something the vault tells the user: a job log line, or an error box for a
// file that could not be read. `text` is the vault's own words (UTF-8);
// `reason` the words of the failure behind it, as that failure gave them.
struct SecretNote {
    enum class Kind { Log, Error };
    Kind kind = Kind::Log;
    std::string text;
    std::string reason;
};

// Which store the settings page names.
enum class SecretStoreInUse {
    Keyring,
    FileWithoutKeyring,  // the keyring is chosen but none is running
    File,                // the files are chosen
};

// Where passwords and tokens are kept: the keyring when the user chose it and
// one is there, otherwise the encrypted files. A secret moves into the keyring
// at a save, and its file is removed only once the keyring has confirmed the
// write; a file that holds a secret wins over the keyring's entry, since only
// a missing or refusing keyring leaves one. When the keyring refuses a write
// the file is written instead, and a log line says why.
//
// The files are named relative to `directory` (empty: the working
// directory), read and written with `key`; `unread` holds the files that
// could not be read at start (see UnreadFiles), which a save leaves alone.
// Both outlive the vault. `notes` receives what the user is told, in order.
class SecretVault {
public:
    using Notes = std::function<void(const SecretNote&)>;

    SecretVault(std::unique_ptr<SecretBackend> keyring, bool keyringAvailable,
                const PasswordFileKey& key, UnreadFiles& unread, Notes notes,
                std::filesystem::path directory = {});

    // The user's choice: the keyring (when there is one) or the files.
    void ChooseKeyring(bool chosen) { keyringChosen_ = chosen; }
    [[nodiscard]] bool UsingKeyring() const { return keyringChosen_ && keyringAvailable_; }
    [[nodiscard]] SecretStoreInUse StoreInUse() const;

    // The secret kept for `slot`; empty when there is none or it could not
    // be read (the note says why). Throws only what cannot be told as a note.
    [[nodiscard]] std::string Read(const SecretSlot& slot);
    // Keeps `secret` for `slot`; the empty secret removes the keyring's entry.
    // Throws FileError when the file that must hold it cannot be written.
    void Save(const SecretSlot& slot, const std::string& secret);

private:
    [[nodiscard]] std::filesystem::path PathOf(std::string_view file) const;
    [[nodiscard]] std::string ReadFile(std::string_view file);
    void SaveFile(std::string_view file, const std::string& secret);

    std::unique_ptr<SecretBackend> keyring_;
    bool keyringAvailable_ = false;
    bool keyringChosen_ = false;
    const PasswordFileKey& key_;
    UnreadFiles& unread_;
    Notes notes_;
    std::filesystem::path directory_;
    // What the keyring is known to hold for each account ("" for nothing),
    // from reads and confirmed writes.
    std::map<std::string, std::string> keyringHolds_;
};

}  // namespace core
