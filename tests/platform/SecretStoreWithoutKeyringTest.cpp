// The keyring layer on a private session bus without a keyring: nothing is
// running, or what the bus would start fails. Every request fails at once
// with the keyring's words, a read never passes for "no secret", and nothing
// lands in a file instead.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/SecretStore.h"
#include "tests/keyring/KeyringEnvironment.h"

namespace {

using keyring::SecretStore;
using keyring::SecretStoreError;
using keyringtest::KeyringEnvironment;

auto* const environment = KeyringEnvironment::Install(KeyringEnvironment::Keyring::None);

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
const std::string kAccount = "pop3:taro@pop.example.jp";
const std::string kSecret = "never-stored-anywhere-81c2";

struct BusCase {
    const char* name;
    const char* startable;  // the program the bus would start, or none
    bool available;
};

struct Request {
    const char* name;
    std::function<void(const SecretStore&)> make;
};

const Request kRequests[] = {
    {"read", [](const SecretStore& store) { (void)store.Read(kAccount); }},
    {"write", [](const SecretStore& store) { store.Write(kAccount, kSecret); }},
    {"remove", [](const SecretStore& store) { store.Remove(kAccount); }},
};

class WithoutKeyringTest : public testing::TestWithParam<BusCase> {
protected:
    void SetUp() override {
        if (GetParam().startable != nullptr) {
            environment->Bus().AllowStarting(kSecretService,
                                             QString::fromLatin1(GetParam().startable));
        }
    }
    void TearDown() override { environment->Bus().ForbidStarting(kSecretService); }
};

TEST_P(WithoutKeyringTest, AvailableSaysWhetherAKeyringCouldAnswer) {
    EXPECT_EQ(SecretStore::Available(), GetParam().available);
}

TEST_P(WithoutKeyringTest, EveryRequestFailsAtOnceWithTheKeyringsWords) {
    const SecretStore store;
    for (const auto& request : kRequests) {
        SCOPED_TRACE(request.name);
        try {
            request.make(store);
            ADD_FAILURE() << "no error";
        } catch (const SecretStoreError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(kAccount), std::string::npos) << message;
            EXPECT_NE(message.find("org.freedesktop.secrets"), std::string::npos) << message;
            EXPECT_EQ(message.find("応答しませんでした"), std::string::npos) << message;
            EXPECT_EQ(message.find(kSecret), std::string::npos) << message;
        }
    }
    EXPECT_FALSE(environment->Home().AnyFileHolds(QByteArray::fromStdString(kSecret)));
}

INSTANTIATE_TEST_SUITE_P(Buses, WithoutKeyringTest,
                         testing::Values(BusCase{"NothingOnTheBus", nullptr, false},
                                         BusCase{"AKeyringThatCannotStart", "/bin/false", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
