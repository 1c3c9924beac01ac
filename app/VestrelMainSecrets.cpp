// Where passwords and tokens are kept: the window builds each secret's slot
// from its fields, and the secret vault (core/SecretVault.h) decides between
// the desktop's keyring and the encrypted files; the window shows which store
// is in use and what the vault tells.

#include <QCheckBox>
#include <QLabel>

#include <stdexcept>

#include "app/ControlPlacement.h"
#include "app/KeyringBackend.h"
#include "app/OAuthClientChoice.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "core/settings/DataFiles.h"
#include "platform/MessageBox.h"
#include "platform/SecretAccounts.h"
#include "platform/SecretStore.h"
#include "platform/SjisText.h"

using namespace placement;

void TfrmVestrelMain::OpenSecretVault() {
    secretVault_ = std::make_unique<core::SecretVault>(
        std::make_unique<KeyringBackend>(), keyring::SecretStore::Available(),
        Extra.passwordFileKey, DataFiles.unread,
        [this](const core::SecretNote& note) { NoteSecret(note); });
    connect(chkKeyring, &QCheckBox::toggled, this, [this](bool checked) {
        secretVault_->ChooseKeyring(checked);
        ShowSecretStore();
    });
}

void TfrmVestrelMain::ShowSecretStore() {
    switch (secretVault_->StoreInUse()) {
        case core::SecretStoreInUse::Keyring:
            lblSecretStore->setText(QStringLiteral("保存先: キーリング"));
            return;
        case core::SecretStoreInUse::FileWithoutKeyring:
            lblSecretStore->setText(QStringLiteral("保存先: ファイル (キーリングがありません)"));
            return;
        case core::SecretStoreInUse::File:
            lblSecretStore->setText(QStringLiteral("保存先: ファイル"));
            return;
    }
}

// The vault's words, then the failure's own (UTF-8, or Shift_JIS as the
// system gave them).
void TfrmVestrelMain::NoteSecret(const core::SecretNote& note) {
    const QString text =
        QString::fromStdString(note.text) + sjis::ErrorText(std::runtime_error(note.reason));
    switch (note.kind) {
        case core::SecretNote::Kind::Log:
            MakeLog(sjis::FromUnicodeOrGeta(text));
            return;
        case core::SecretNote::Kind::Error:
            msgbox::Error(this, text);
            return;
    }
}

std::vector<TfrmVestrelMain::SecretField> TfrmVestrelMain::SecretFields() {
    const std::string pop3User = StoredText(eID);
    const std::string smtpUser = chkSmtpAuthSame->isChecked() ? pop3User : StoredText(eSmtpID);
    const std::string provider = oauth_choice::ProviderName(oauthClient, CurrentAuthMethod());
    return {
        {{kPasswordFileName, keyring::Pop3Account(pop3User, StoredText(ePOP3))},
         [this] { return StoredText(ePassWord); },
         [this](const std::string& secret) { ShowText(ePassWord, secret); }},
        {{kSmtpPasswordFileName, keyring::SmtpAccount(smtpUser, StoredText(eSMTP))},
         [this] { return StoredText(eSmtpPassWord); },
         [this](const std::string& secret) { ShowText(eSmtpPassWord, secret); }},
        {{kRefreshTokenFileName, keyring::OAuthAccount(pop3User, provider)},
         [this] { return watch_.Tokens().RefreshToken(); },
         [this](const std::string& secret) { watch_.Tokens().Restore(secret); }},
        {{kClientSecretFileName,
          keyring::AccountKey("oauth-client", oauthClient.clientId.toStdString(), provider)},
         [this] { return oauthClient.clientSecret.toStdString(); },
         [this](const std::string& secret) {
             oauthClient.clientSecret = QString::fromStdString(secret);
         }},
    };
}

void TfrmVestrelMain::ReadSecrets() {
    ShowSecretStore();
    for (const SecretField& field : SecretFields()) {
        field.apply(secretVault_->Read(field.slot));
    }
    ShowSignIn();
}

void TfrmVestrelMain::SaveSecrets() {
    for (const SecretField& field : SecretFields()) {
        secretVault_->Save(field.slot, field.current());
    }
}

void TfrmVestrelMain::SaveOAuthSecrets() {
    for (const SecretField& field : SecretFields()) {
        if (field.slot.file == kRefreshTokenFileName || field.slot.file == kClientSecretFileName) {
            secretVault_->Save(field.slot, field.current());
        }
    }
}
