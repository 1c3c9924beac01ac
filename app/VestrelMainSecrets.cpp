// Where passwords and tokens are kept: the desktop's keyring when the user
// chose it and one is there, otherwise the encrypted files beside the
// settings. A secret moves into the keyring at a save, and its file is
// removed only once the keyring has confirmed the write.

#include <QCheckBox>
#include <QLabel>

#include <filesystem>

#include "app/ControlPlacement.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "core/DataFiles.h"
#include "core/PasswordFile.h"
#include "platform/SecretAccounts.h"
#include "platform/SecretStore.h"
#include "platform/SjisText.h"

using namespace placement;

void TfrmVestrelMain::BuildKeyringBox() {
    keyringAvailable_ = keyring::SecretStore::Available();
    chkKeyring = MakeButton<QCheckBox>(
        TabSheet2, "chkKeyring", QStringLiteral("パスワードをキーリングに保存"), 352, 226, 237, 17);
    lblSecretStore = Place<QLabel>(TabSheet2, "lblSecretStore", 371, 245, 218, 16);
    connect(chkKeyring, &QCheckBox::toggled, this, [this] { ShowSecretStore(); });
}

bool TfrmVestrelMain::UsingKeyring() const {
    return chkKeyring->isChecked() && keyringAvailable_;
}

void TfrmVestrelMain::ShowSecretStore() {
    if (UsingKeyring()) {
        lblSecretStore->setText(QStringLiteral("保存先: キーリング"));
    } else if (chkKeyring->isChecked()) {
        lblSecretStore->setText(QStringLiteral("保存先: ファイル (キーリングがありません)"));
    } else {
        lblSecretStore->setText(QStringLiteral("保存先: ファイル"));
    }
}

std::vector<TfrmVestrelMain::SecretSlot> TfrmVestrelMain::SecretSlots() {
    const std::string pop3User = StoredText(eID);
    const std::string smtpUser = chkSmtpAuthSame->isChecked() ? pop3User : StoredText(eSmtpID);
    const std::string provider = ProviderName();
    return {
        {kPasswordFileName, keyring::Pop3Account(pop3User, StoredText(ePOP3)),
         [this] { return StoredText(ePassWord); },
         [this](const std::string& secret) { ShowText(ePassWord, secret); }},
        {kSmtpPasswordFileName, keyring::SmtpAccount(smtpUser, StoredText(eSMTP)),
         [this] { return StoredText(eSmtpPassWord); },
         [this](const std::string& secret) { ShowText(eSmtpPassWord, secret); }},
        {kRefreshTokenFileName, keyring::OAuthAccount(pop3User, provider),
         [this] { return Tokens.RefreshToken().toStdString(); },
         [this](const std::string& secret) { Tokens.Restore(QString::fromStdString(secret)); }},
        {kClientSecretFileName,
         keyring::AccountKey("oauth-client", oauthClient_.clientId.toStdString(), provider),
         [this] { return oauthClient_.clientSecret.toStdString(); },
         [this](const std::string& secret) {
             oauthClient_.clientSecret = QString::fromStdString(secret);
         }},
    };
}

// The provider's name for the keyring: a known one by its name, a custom one
// by its token endpoint.
std::string TfrmVestrelMain::ProviderName() const {
    if (CurrentAuthMethod() == AuthMethod::Custom) {
        return oauthClient_.endpoints.tokenUrl;
    }
    return std::string(AuthMethodText(CurrentAuthMethod()));
}

void TfrmVestrelMain::ReadSecrets() {
    ShowSecretStore();
    for (const SecretSlot& slot : SecretSlots()) {
        slot.apply(ReadSecret(slot));
    }
    ShowSignIn();
}

// A file that holds a secret was written after the keyring's entry (a write
// the keyring confirmed removes it): the keyring was missing or refused, so
// the file wins, and moves at the next save. An empty file is what a save
// without a keyring always leaves, and does not hide the keyring's secret.
std::string TfrmVestrelMain::ReadSecret(const SecretSlot& slot) {
    std::string fromFile = ReadPasswordFile(slot.file);
    if (!fromFile.empty() || !UsingKeyring()) {
        return fromFile;
    }
    try {
        std::string secret = keyring::SecretStore().Read(slot.account).value_or("");
        keyringHolds_[slot.account] = secret;
        return secret;
    } catch (const keyring::SecretStoreError& error) {
        MakeLog(LogBytes(QStringLiteral("キーリングから読めませんでした　理由:") +
                         sjis::ErrorText(error)));
        // The empty field is not the secret: a save must not remove the
        // entry for it, only replace it with one the user gives.
        DataFiles.unread.Remember(slot.file, "");
    }
    return {};
}

void TfrmVestrelMain::SaveSecrets() {
    for (const SecretSlot& slot : SecretSlots()) {
        SaveSecret(slot);
    }
}

void TfrmVestrelMain::SaveOAuthSecrets() {
    for (const SecretSlot& slot : SecretSlots()) {
        if (slot.file == kRefreshTokenFileName || slot.file == kClientSecretFileName) {
            SaveSecret(slot);
        }
    }
}

void TfrmVestrelMain::SaveSecret(const SecretSlot& slot) {
    const std::string secret = slot.current();
    // A file that could not be read at start keeps what it holds until
    // there is something new to keep.
    if (!DataFiles.unread.MayWrite(slot.file, secret)) {
        return;
    }
    if (UsingKeyring()) {
        // Nothing to do when the keyring already holds it and no file is
        // left: a close does not wake a locked keyring for nothing.
        const auto held = keyringHolds_.find(slot.account);
        std::error_code ignored;
        if (held != keyringHolds_.end() && held->second == secret &&
            !std::filesystem::exists(std::filesystem::path(slot.file), ignored)) {
            return;
        }
        try {
            // A longer wait: the keyring may ask for its own password first.
            const keyring::SecretStore store(std::chrono::seconds(60));
            if (secret.empty()) {
                store.Remove(slot.account);
            } else {
                store.Write(slot.account, secret);
            }
            keyringHolds_[slot.account] = secret;
            std::filesystem::remove(std::filesystem::path(slot.file));
            DataFiles.unread.Written(slot.file);
            return;
        } catch (const keyring::SecretStoreError& error) {
            MakeLog(LogBytes(
                QStringLiteral("キーリングに保存できないため、ファイルに保存します　理由:") +
                sjis::ErrorText(error)));
        }
    }
    SavePasswordFile(slot.file, secret);
}
