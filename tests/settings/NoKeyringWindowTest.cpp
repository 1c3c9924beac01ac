// The window on a session bus without any keyring: the keyring stays chosen,
// but the passwords are kept in their encrypted files as before, and the
// settings page says why.

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QLabel>

#include "components/CBEditEx.h"
#include "platform/LogView.h"
#include "tests/keyring/KeyringEnvironment.h"
#include "tests/settings/IniFixture.h"
#include "tests/settings/SecretFiles.h"

namespace {

using keyringtest::KeyringEnvironment;
using secretfiles::PasswordIn;
using secretfiles::SettingsFor;
using secretfiles::WritePassword;
using testing::HasSubstr;
using testing::Not;

// The environment is installed at namespace scope, so it is in place before any test in this file
// starts, and every test here runs with Keyring::None.
auto* const environment = KeyringEnvironment::Install(KeyringEnvironment::Keyring::None);

// Both tests compare against this one constant, which is the label expected whenever the keyring
// box is checked.
const QString kNoKeyring = QStringLiteral("保存先: ファイル (キーリングがありません)");

TEST_F(IniTest, WithoutAKeyringThePasswordsStayInTheirFiles) {
    dir_.Write("Vestrel.ini", SettingsFor("taro", true));
    WritePassword(dir_ / "pop3init", Sjis("秘密-pop3-0d4e"));
    WritePassword(dir_ / "smtpinit", Sjis("送信-smtp-e1f9"));

    Start();
    // Start must leave nothing in shown, even though the keyring is chosen and none exists.
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(w().chkKeyring->isChecked());
    EXPECT_EQ(w().lblSecretStore->text(), kNoKeyring);
    EXPECT_EQ(w().ePassWord->text(), QStringLiteral("秘密-pop3-0d4e"));
    EXPECT_EQ(w().eSmtpPassWord->text(), QStringLiteral("送信-smtp-e1f9"));

    w().ePassWord->setText(QStringLiteral("変更後-pop3-5a77"));
    w().Save_Ini();
    // Only the POP3 password that was changed is rewritten; the SMTP file still holds the bytes
    // written before Start.
    EXPECT_EQ(PasswordIn(dir_ / "pop3init"), Sjis("変更後-pop3-5a77"));
    EXPECT_EQ(PasswordIn(dir_ / "smtpinit"), Sjis("送信-smtp-e1f9"));
    // The choice waits for a keyring to come.
    EXPECT_THAT(dir_.Read("Vestrel.ini"), HasSubstr("\r\nSECRETSTORE=KEYRING\r\n"));
    // Saving while the keyring is chosen but absent adds no log line containing that word.
    EXPECT_THAT(w().reLog->toPlainText().toStdString(), Not(HasSubstr("キーリング")));

    // After the restart, both passwords come back from their files.
    CloseAndStart();
    EXPECT_EQ(w().ePassWord->text(), QStringLiteral("変更後-pop3-5a77"));
    EXPECT_EQ(w().eSmtpPassWord->text(), QStringLiteral("送信-smtp-e1f9"));
}

TEST_F(IniTest, TheLabelFollowsTheBox) {
    Start();
    EXPECT_EQ(w().lblSecretStore->text(), kNoKeyring);
    // The label changes as soon as the box changes, not only when the settings are saved.
    w().chkKeyring->setChecked(false);
    EXPECT_EQ(w().lblSecretStore->text(), QStringLiteral("保存先: ファイル"));
    w().chkKeyring->setChecked(true);
    EXPECT_EQ(w().lblSecretStore->text(), kNoKeyring);
}

}  // namespace
