// The keyring layer with a keyring that has hung: it is on the bus and takes
// every request without answering. Every request ends after the store's
// time-out with an error that says so.

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/SecretStore.h"
#include "tests/keyring/KeyringEnvironment.h"
#include "tests/keyring/SilentKeyring.h"

namespace {

using keyring::SecretStore;
using keyring::SecretStoreError;
using keyringtest::KeyringEnvironment;
using keyringtest::SilentKeyring;

auto* const environment = KeyringEnvironment::Install(KeyringEnvironment::Keyring::None);

const std::string kAccount = "smtp:taro@smtp.example.jp";
const std::string kSecret = "held-by-a-hung-keyring-5e07";

struct Request {
    const char* name;
    std::function<void(const SecretStore&)> make;
};

class HungKeyringTest : public testing::TestWithParam<Request> {
protected:
    void SetUp() override { ASSERT_NO_THROW(keyring_ = std::make_unique<SilentKeyring>()); }
    // The requests still wait in QtKeychain (one at a time) and in the bus;
    // answering them lets each job end and delete itself before the next
    // test, which a request queued behind them proves.
    void TearDown() override {
        if (!keyring_) {
            return;
        }
        keyring_->Release();
        try {
            (void)SecretStore(std::chrono::seconds(30)).Read(kAccount);
        } catch (const SecretStoreError&) {
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        keyring_.reset();
    }

    std::unique_ptr<SilentKeyring> keyring_;
};

TEST_P(HungKeyringTest, EndsAfterTheTimeOutSayingSo) {
    ASSERT_TRUE(SecretStore::Available());
    const SecretStore store(std::chrono::milliseconds(500));
    try {
        GetParam().make(store);
        ADD_FAILURE() << "no error";
    } catch (const SecretStoreError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(kAccount), std::string::npos) << message;
        EXPECT_NE(message.find("1秒以内に応答しませんでした"), std::string::npos) << message;
        EXPECT_EQ(message.find(kSecret), std::string::npos) << message;
    }
    EXPECT_GE(keyring_->Held(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HungKeyringTest,
    testing::Values(Request{"Read", [](const SecretStore& store) { (void)store.Read(kAccount); }},
                    Request{"Write",
                            [](const SecretStore& store) { store.Write(kAccount, kSecret); }},
                    Request{"Remove", [](const SecretStore& store) { store.Remove(kAccount); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
