#pragma once

#include <optional>
#include <string>

#include "core/secrets/SecretVault.h"

// The desktop's keyring (keyring::SecretStore) as the secret vault's
// backend: a read waits the usual time, a write or a removal longer, since
// the keyring may first ask for its own password. The keyring's refusals come
// as core::SecretBackendError with its sentence.
class KeyringBackend final : public core::SecretBackend {
public:
    [[nodiscard]] std::optional<std::string> Read(const std::string& account) override;
    void Write(const std::string& account, const std::string& secret) override;
    void Remove(const std::string& account) override;
};
