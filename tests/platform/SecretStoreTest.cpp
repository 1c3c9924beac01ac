// The keyring layer against a real GNOME Keyring on a private session bus,
// with a login keyring made fresh for the test.

#include <QProcess>

#include <gtest/gtest.h>

#include <string>

#include "platform/SecretAccounts.h"
#include "platform/SecretStore.h"
#include "tests/keyring/KeyringEnvironment.h"

namespace {

using keyring::SecretStore;
using keyringtest::KeyringEnvironment;

auto* const environment = KeyringEnvironment::Install(KeyringEnvironment::Keyring::Gnome);

TEST(SecretStoreTest, ASecretIsKeptReplacedAndForgotten) {
    ASSERT_TRUE(SecretStore::Available());
    const SecretStore store;
    const auto account = keyring::Pop3Account("taro", "pop.example.jp");
    // An account nobody wrote reads as nullopt, not as an error or an empty string.
    EXPECT_EQ(store.Read(account), std::nullopt);

    store.Write(account, "first password");
    EXPECT_EQ(store.Read(account), "first password");
    // A second Write to the same account replaces the secret rather than adding another.
    store.Write(account, "second");
    EXPECT_EQ(store.Read(account), "second");

    store.Remove(account);
    EXPECT_EQ(store.Read(account), std::nullopt);
    // Removing an account that has no entry is not an error.
    EXPECT_NO_THROW(store.Remove(account));
}

TEST(SecretStoreTest, EachAccountKeepsItsOwnSecret) {
    const SecretStore store;
    const auto pop3 = keyring::Pop3Account("hanako", "mail.example.jp");
    const auto smtp = keyring::SmtpAccount("hanako", "mail.example.jp");
    const auto token = keyring::OAuthAccount("hanako@example.com", "microsoft");
    store.Write(pop3, "pop3 secret");
    store.Write(smtp, "smtp secret");
    store.Write(token, "refresh token");

    // Removing the SMTP entry leaves the POP3 entry for the same user and host, and the token,
    // untouched.
    store.Remove(smtp);
    EXPECT_EQ(store.Read(pop3), "pop3 secret");
    EXPECT_EQ(store.Read(smtp), std::nullopt);
    EXPECT_EQ(store.Read(token), "refresh token");
}

// Other programs (seahorse, secret-tool) find the entry under the program's
// name and the account.
TEST(SecretStoreTest, TheEntryCarriesTheProgramsNameAndTheAccount) {
    const SecretStore store;
    const auto account = keyring::SmtpAccount("jiro", "smtp.example.jp");
    store.Write(account, "visible to the desktop");

    QProcess search;
    // Searches by the attributes server=vestrel and user=<account>; the hit must list the user
    // attribute.
    search.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("search"), QStringLiteral("server"), QStringLiteral("vestrel"),
                  QStringLiteral("user"), QString::fromStdString(account)});
    ASSERT_TRUE(search.waitForFinished(10'000));
    // Both output streams are joined so the attribute line is found whichever one secret-tool
    // writes it to.
    const QByteArray found = search.readAllStandardOutput() + search.readAllStandardError();
    EXPECT_TRUE(found.contains("attribute.user = " + QByteArray::fromStdString(account)))
        << found.data();
}

TEST(SecretStoreTest, NoFileHoldsTheSecretInTheClear) {
    const SecretStore store;
    const std::string secret = "clear-text-would-show-this-3f9a";
    store.Write(keyring::Pop3Account("saburo", "pop.example.jp"), secret);
    // Scans the environment's home directory for the secret's bytes after the write.
    EXPECT_FALSE(environment->Home().AnyFileHolds(QByteArray::fromStdString(secret)));
}

struct SecretCase {
    const char* name;
    std::string account;
    std::string secret;
};

class SecretBytesTest : public testing::TestWithParam<SecretCase> {};

TEST_P(SecretBytesTest, ComeBackByteForByte) {
    const SecretStore store;
    store.Write(GetParam().account, GetParam().secret);
    // Read must return exactly the written bytes, with no conversion on the way in or out.
    EXPECT_EQ(store.Read(GetParam().account), GetParam().secret);
}

// ZeroAndHighBytes needs the length-taking string constructor, or the literal would end at the
// NUL; LongToken is 4098 bytes; Empty expects an engaged optional holding an empty string,
// distinct from nullopt for a missing entry; JapaneseAccount checks a non-ASCII account name.
INSTANTIATE_TEST_SUITE_P(
    Secrets, SecretBytesTest,
    testing::Values(SecretCase{"Ascii", "pop3:a@h", "p@ss w0rd!\"'\\"},
                    SecretCase{"JapaneseUtf8", "pop3:b@h", "パスワード秘密"},
                    // What an old password file may hold: Shift_JIS, not valid UTF-8.
                    SecretCase{"ShiftJisBytes", "pop3:c@h",
                               "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68"},
                    SecretCase{"ZeroAndHighBytes", "pop3:d@h", std::string("a\0b\xff\xfe\x80", 6)},
                    SecretCase{"LongToken", "oauth:e@google", std::string(4096, 'T') + "=="},
                    SecretCase{"Empty", "pop3:f@h", ""},
                    SecretCase{"JapaneseAccount", "pop3:太郎@メール.example.jp", "secret"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
