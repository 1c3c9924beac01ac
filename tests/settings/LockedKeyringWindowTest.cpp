// The window with a login keyring that stays locked (no one is there to give
// its password): a save falls back to the password file and says so, and an
// entry that could not be read is neither removed nor hidden by a save.

#include <gmock/gmock.h>

#include <QLabel>

#include "components/CBEditEx.h"
#include "platform/LogView.h"
#include "tests/keyring/KeyringEnvironment.h"
#include "tests/settings/IniFixture.h"
#include "tests/settings/SecretFiles.h"

namespace {

using keyringtest::KeyringEnvironment;
using secretfiles::FileHolding;
using secretfiles::PasswordIn;
using secretfiles::SettingsFor;
using secretfiles::WritePassword;
using testing::HasSubstr;
using testing::Not;

auto* const environment = KeyringEnvironment::Install(KeyringEnvironment::Keyring::GnomeLocked);

std::string LogOf(TfrmVestrelMain& window) {
    return window.reLog->toPlainText().toStdString();
}

TEST_F(IniTest, ASaveTheKeyringRefusesKeepsThePasswordInItsFile) {
    const std::string password = "保留-pass-3e8d";
    dir_.Write("Vestrel.ini", SettingsFor("hanako", true));
    WritePassword(dir_ / "pop3init", Sjis(password.c_str()));

    Start();
    EXPECT_EQ(w().lblSecretStore->text(), QStringLiteral("保存先: キーリング"));
    EXPECT_EQ(w().ePassWord->text(), QString::fromStdString(password));
    w().Save_Ini();
    EXPECT_THAT(LogOf(w()), HasSubstr(" [キーリングに保存できないため、ファイルに保存します　理由:"
                                      "キーリングに pop3:hanako@pop.example.jp の認証情報を"
                                      "保存できませんでした"));
    EXPECT_EQ(PasswordIn(dir_ / "pop3init"), Sjis(password.c_str()));
    for (const std::string& text : {Sjis(password.c_str()), password}) {
        EXPECT_EQ(FileHolding(dir_.path(), text), "");
    }

    CloseAndStart();
    EXPECT_EQ(w().ePassWord->text(), QString::fromStdString(password));
}

// The fixture's locked keyring holds a password for this account.
TEST_F(IniTest, AnEntryTheLockedKeyringHoldsSurvivesASave) {
    dir_.Write("Vestrel.ini", SettingsFor("locked", true));
    const std::string unreadable =
        std::string(" [キーリングから読めませんでした　理由:キーリングから ") +
        KeyringEnvironment::kLockedAccount + " の認証情報を読み出せませんでした";

    Start();
    EXPECT_THAT(LogOf(w()), HasSubstr(unreadable));
    EXPECT_EQ(w().ePassWord->text(), "");
    w().Save_Ini();
    // The entry that could not be read is not the empty field: nothing is
    // saved for it, neither a removal nor an empty file.
    EXPECT_FALSE(dir_.Exists("pop3init"));
    EXPECT_THAT(LogOf(w()), Not(HasSubstr("キーリングに保存できない")));

    // Still there, and still locked: the next start cannot read it either.
    w().bLogClearClick();
    CloseAndStart();
    EXPECT_THAT(LogOf(w()), HasSubstr(unreadable));
}

}  // namespace
