#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace keyring {

// The keyring refused, failed or did not answer in time. The message is a
// sentence for the user (what was being done, for which account, and the
// keyring's own words); it never holds the secret.
class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Passwords and refresh tokens in the desktop's keyring (a Secret Service such
// as GNOME Keyring, or KWallet), through QtKeychain, under the service name
// "vestrel" and an account key that the caller chooses (SecretAccounts.h
// builds the usual ones). Secrets are bytes and come back byte for byte.
//
// Every call waits for the keyring, running a local event loop (without user
// input) for at most the time-out, so it must be made from the thread of the
// QCoreApplication, and timers and sockets of that thread may fire meanwhile.
// Nothing is ever stored in a file: QtKeychain's clear-text fallback is off.
// Read, Write and Remove throw SecretStoreError when the keyring refuses,
// fails or does not answer within the time-out.
//
// QtKeychain runs one request at a time: after a request timed out, the
// following ones wait behind it (and may time out too) until the keyring
// answers it or the bus gives up on it (25 s).
class SecretStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{5'000};

    // A keyring that asks for its password before it opens needs the user's
    // time: give such calls (a save the user started) a longer time-out.
    explicit SecretStore(std::chrono::milliseconds timeout = kDefaultTimeout);

    // Whether a keyring service is running or can be started on the session
    // bus. It says nothing about whether the keyring is unlocked: only a
    // Write that succeeds proves that the secret is kept.
    [[nodiscard]] static bool Available();

    // The secret kept for `account`; nullopt when there is none. An entry in
    // a keyring that stays locked (its password not given) throws rather
    // than passing for none.
    [[nodiscard]] std::optional<std::string> Read(const std::string& account) const;
    // Keeps `secret` for `account`, replacing what was there. Returns only
    // once the keyring confirmed it.
    void Write(const std::string& account, const std::string& secret) const;
    // Forgets `account`'s secret; an account without one is fine.
    void Remove(const std::string& account) const;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace keyring
