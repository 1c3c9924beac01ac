// The window with GNOME Keyring on the session bus: passwords of an older
// working directory move from their files into the keyring at a save and come
// back from it; with the file store chosen the keyring is left alone; a file
// written while the keyring was away is not hidden by the keyring's older
// entry. No password is ever in a file in the clear.

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QLabel>

#include <string>
#include <vector>

#include "components/CBEditEx.h"
#include "platform/SecretAccounts.h"
#include "platform/SecretStore.h"
#include "tests/keyring/KeyringEnvironment.h"
#include "tests/settings/IniFixture.h"
#include "tests/settings/SecretFiles.h"

namespace {

using keyring::SecretStore;
using keyringtest::KeyringEnvironment;
using secretfiles::FileHolding;
using secretfiles::PasswordIn;
using secretfiles::SettingsFor;
using secretfiles::WritePassword;
using testing::HasSubstr;

auto* const environment = KeyringEnvironment::Install(KeyringEnvironment::Keyring::Gnome);

// One secret of the settings page: its file, its keyring account and its
// field. Each test uses users of its own, since the keyring lives as long as
// the binary.
struct Secret {
    const char* file;
    std::string account;
    TCBEditEx* TfrmVestrelMain::*field;
    const char* password;  // UTF-8; kept as Shift_JIS

    [[nodiscard]] std::string Bytes() const { return Sjis(password); }
    [[nodiscard]] QString Shown() const { return QString::fromUtf8(password); }
};

std::vector<Secret> SecretsOf(const std::string& user, const char* pop3, const char* smtp) {
    return {
        {"pop3init", keyring::Pop3Account(user, "pop.example.jp"), &TfrmVestrelMain::ePassWord,
         pop3},
        {"smtpinit", keyring::SmtpAccount(user + "-smtp", "smtp.example.jp"),
         &TfrmVestrelMain::eSmtpPassWord, smtp},
    };
}

class KeyringWindowTest : public IniTest {
protected:
    void PrepareOldDirectory(const std::string& user, bool keyring,
                             const std::vector<Secret>& secrets) {
        dir_.Write("Vestrel.ini", SettingsFor(user, keyring));
        for (const Secret& secret : secrets) {
            WritePassword(dir_ / secret.file, secret.Bytes());
        }
    }

    // Neither the working directory nor the home (where the keyring keeps
    // its encrypted files) holds the password in the clear.
    void ExpectNowhereInTheClear(const Secret& secret) {
        for (const std::string& text : {secret.Bytes(), std::string(secret.password)}) {
            EXPECT_EQ(FileHolding(dir_.path(), text), "") << secret.file;
            EXPECT_FALSE(environment->Home().AnyFileHolds(QByteArray::fromStdString(text)))
                << secret.file;
        }
    }
};

TEST_F(KeyringWindowTest, OldPasswordFilesMoveIntoTheKeyringAndComeBackFromIt) {
    const auto secrets = SecretsOf("taro", "秘密-pop3-a81c", "送信-smtp-5e0d");
    PrepareOldDirectory("taro", true, secrets);

    Start();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(w().chkKeyring->isChecked());
    EXPECT_EQ(w().lblSecretStore->text(), QStringLiteral("保存先: キーリング"));
    for (const Secret& secret : secrets) {
        EXPECT_EQ((w().*secret.field)->text(), secret.Shown()) << secret.file;
    }

    w().Save_Ini();
    for (const Secret& secret : secrets) {
        EXPECT_EQ(SecretStore().Read(secret.account), secret.Bytes()) << secret.account;
        EXPECT_FALSE(dir_.Exists(secret.file)) << secret.file;
        ExpectNowhereInTheClear(secret);
    }

    // With the files gone, only the keyring can give the passwords back.
    CloseAndStart();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(w().lblSecretStore->text(), QStringLiteral("保存先: キーリング"));
    for (const Secret& secret : secrets) {
        EXPECT_EQ((w().*secret.field)->text(), secret.Shown()) << secret.file;
        EXPECT_FALSE(dir_.Exists(secret.file)) << secret.file;
    }
}

TEST_F(KeyringWindowTest, APasswordTypedInANewDirectoryGoesOnlyToTheKeyring) {
    Start();
    EXPECT_TRUE(w().chkKeyring->isChecked());
    w().ePOP3->setText("pop.example.jp");
    w().eID->setText("hanako");
    w().ePassWord->setText(QStringLiteral("新しい-pass-77b3"));
    w().Save_Ini();

    const Secret secret = SecretsOf("hanako", "新しい-pass-77b3", "")[0];
    EXPECT_EQ(SecretStore().Read(secret.account), secret.Bytes());
    EXPECT_FALSE(dir_.Exists("pop3init"));
    ExpectNowhereInTheClear(secret);
}

TEST_F(KeyringWindowTest, TheFileStoreLeavesTheKeyringAloneUntilTheBoxIsTicked) {
    const auto secrets = SecretsOf("jiro", "ファイル-pop3-31aa", "ファイル-smtp-c4d2");
    PrepareOldDirectory("jiro", false, secrets);

    Start();
    EXPECT_FALSE(w().chkKeyring->isChecked());
    EXPECT_EQ(w().lblSecretStore->text(), QStringLiteral("保存先: ファイル"));
    w().Save_Ini();
    for (const Secret& secret : secrets) {
        EXPECT_EQ((w().*secret.field)->text(), secret.Shown()) << secret.file;
        EXPECT_EQ(PasswordIn(dir_ / secret.file), secret.Bytes()) << secret.file;
        EXPECT_EQ(SecretStore().Read(secret.account), std::nullopt) << secret.account;
    }

    w().chkKeyring->setChecked(true);
    EXPECT_EQ(w().lblSecretStore->text(), QStringLiteral("保存先: キーリング"));
    w().Save_Ini();
    EXPECT_THAT(dir_.Read("Vestrel.ini"), HasSubstr("\r\nSECRETSTORE=KEYRING\r\n"));
    for (const Secret& secret : secrets) {
        EXPECT_EQ(SecretStore().Read(secret.account), secret.Bytes()) << secret.account;
        EXPECT_FALSE(dir_.Exists(secret.file)) << secret.file;
    }
}

// A save that found no keyring (or one that refused) kept the password in its
// file; the keyring still holds the one from before.
TEST_F(KeyringWindowTest, AFileWrittenWhileTheKeyringWasAwayWinsOverItsOlderEntry) {
    const Secret secret = SecretsOf("saburo", "変更後-pass-9f01", "")[0];
    PrepareOldDirectory("saburo", true, {secret});
    SecretStore().Write(secret.account, Sjis("変更前-pass-2b6e"));

    Start();
    EXPECT_EQ(w().ePassWord->text(), secret.Shown());
    w().Save_Ini();
    EXPECT_EQ(SecretStore().Read(secret.account), secret.Bytes());
    EXPECT_FALSE(dir_.Exists(secret.file));
}

// The keyring's entry is kept when the file holds no password: a save without
// a keyring writes the empty password file too.
TEST_F(KeyringWindowTest, AnEmptyFileLeftBesideTheKeyringDoesNotHideItsPassword) {
    const Secret secret = SecretsOf("shiro", "保存済-pass-6c5a", "")[0];
    dir_.Write("Vestrel.ini", SettingsFor("shiro", true));
    WritePassword(dir_ / secret.file, "");
    SecretStore().Write(secret.account, secret.Bytes());

    Start();
    EXPECT_EQ(w().ePassWord->text(), secret.Shown());
    w().Save_Ini();
    EXPECT_EQ(SecretStore().Read(secret.account), secret.Bytes());
    EXPECT_FALSE(dir_.Exists(secret.file));
}

}  // namespace
