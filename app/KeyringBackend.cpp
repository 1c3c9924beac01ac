/*
 * Connects the vault's backend calls to the desktop keyring and turns keyring::SecretStoreError
 * into core::SecretBackendError with the same message. Writes and removals get a longer timeout
 * than reads.
 */
#include "app/KeyringBackend.h"

#include <chrono>

#include "platform/SecretStore.h"

namespace {

// A save the user started: the keyring may ask for its password first.
constexpr std::chrono::seconds kSaveTimeout{60};

// The return type follows the call, so Read's optional passes through and void calls work the same
// way.
template <typename Call>
auto Translated(Call&& call) {
    try {
        return call();
    } catch (const keyring::SecretStoreError& error) {
        throw core::SecretBackendError(error.what());
    }
}

}  // namespace

// A default-constructed store, so the store's own read timeout applies here.
std::optional<std::string> KeyringBackend::Read(const std::string& account) {
    return Translated([&] { return keyring::SecretStore().Read(account); });
}

void KeyringBackend::Write(const std::string& account, const std::string& secret) {
    Translated([&] { keyring::SecretStore(kSaveTimeout).Write(account, secret); });
}

void KeyringBackend::Remove(const std::string& account) {
    Translated([&] { keyring::SecretStore(kSaveTimeout).Remove(account); });
}
