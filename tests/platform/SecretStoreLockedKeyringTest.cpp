// The keyring layer with a login keyring that stays locked: an entry it
// holds cannot be read, and must not pass for "no secret" (the pass would log
// in without a password); nothing can be written.

#include <gtest/gtest.h>

#include <string>

#include "platform/SecretStore.h"
#include "tests/keyring/KeyringEnvironment.h"

namespace {

using keyring::SecretStore;
using keyring::SecretStoreError;
using keyringtest::KeyringEnvironment;

auto* const environment = KeyringEnvironment::Install(KeyringEnvironment::Keyring::GnomeLocked);

std::string ErrorOf(const std::function<void()>& request) {
    try {
        request();
    } catch (const SecretStoreError& e) {
        return e.what();
    }
    return "no error";
}

TEST(SecretStoreLockedKeyringTest, AHeldEntrySaysTheKeyringIsLocked) {
    const SecretStore store;
    const std::string account = KeyringEnvironment::kLockedAccount;
    const auto message = ErrorOf([&] { (void)store.Read(account); });
    EXPECT_NE(message.find(account), std::string::npos) << message;
    EXPECT_NE(message.find("キーリングがロックされています"), std::string::npos) << message;
}

TEST(SecretStoreLockedKeyringTest, AnAccountWithoutAnEntryHasNone) {
    EXPECT_EQ(SecretStore().Read("pop3:nobody@pop.example.jp"), std::nullopt);
}

TEST(SecretStoreLockedKeyringTest, AWriteFailsWithTheKeyringsWords) {
    const SecretStore store;
    const std::string secret = "not-kept-while-locked-77d1";
    const auto message = ErrorOf([&] { store.Write("smtp:taro@smtp.example.jp", secret); });
    EXPECT_NE(message.find("smtp:taro@smtp.example.jp の認証情報を保存できませんでした: "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("locked"), std::string::npos) << message;
    EXPECT_EQ(message.find(secret), std::string::npos) << message;
}

}  // namespace
