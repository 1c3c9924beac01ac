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

// Every other method here dereferences secretVault_, so this must run before them. The vault gets
// a keyring backend, whether the keyring is available, the password file key and the unread files.
// Its notes come back through NoteSecret.
void TfrmVestrelMain::OpenSecretVault() {
    secretVault_ = std::make_unique<core::SecretVault>(
        std::make_unique<KeyringBackend>(), keyring::SecretStore::Available(),
        Extra.passwordFileKey, DataFiles.unread,
        [this](const core::SecretNote& note) { NoteSecret(note); });
    // Each toggle of the checkbox changes the vault's choice first, and only then refreshes the
    // label, so the label shows the store the vault has just settled on.
    connect(chkKeyring, &QCheckBox::toggled, this, [this](bool checked) {
        secretVault_->ChooseKeyring(checked);
        ShowSecretStore();
    });
}

void TfrmVestrelMain::ShowSecretStore() {
    // The switch has no default, so a store value outside these three cases leaves the label as it
    // was.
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
    // The vault's text comes first, then the failure's own words. ErrorText takes the reason
    // wrapped as a std::runtime_error.
    const QString text =
        QString::fromStdString(note.text) + sjis::ErrorText(std::runtime_error(note.reason));
    switch (note.kind) {
        case core::SecretNote::Kind::Log:
            // MakeLog takes a std::string, so log notes are converted with FromUnicodeOrGeta.
            // Error notes keep the Unicode text for the message box.
            MakeLog(sjis::FromUnicodeOrGeta(text));
            return;
        case core::SecretNote::Kind::Error:
            msgbox::Error(this, text);
            return;
    }
}

// The mailbox's secrets in its settings record and its watch's tokens: the
// page gives the shown mailbox's back before, and shows them after.
std::vector<TfrmVestrelMain::SecretField> TfrmVestrelMain::SecretFields(WatchedMailbox& mailbox) {
    // The returned lambdas capture mail and tokens by reference, so the fields are valid only
    // while this mailbox lives.
    MailSettings& mail = mailbox.entry.mail;
    const MailboxFiles& files = mailbox.watch.Files();
    const std::string& pop3User = mail.userId;
    // When SMTP authentication is the same as POP3, the SMTP account is keyed by the POP3 user.
    const std::string& smtpUser = mail.smtpAuthSameAsPop3 ? pop3User : mail.smtpUserId;
    const std::string provider = oauth_choice::ProviderName(OAuthClientOf(mail), mail.authMethod);
    core::TokenState& tokens = mailbox.watch.Tokens();
    // There are four slots, each a file plus a keyring account: the POP3 password, the SMTP
    // password, the OAuth refresh token and the OAuth client secret.
    return {
        {{files.password, keyring::Pop3Account(pop3User, mail.pop3Server)},
         [&mail] { return mail.password; },
         [&mail](const std::string& secret) { mail.password = secret; }},
        {{files.smtpPassword, keyring::SmtpAccount(smtpUser, mail.smtpServer)},
         [&mail] { return mail.smtpPassword; },
         [&mail](const std::string& secret) { mail.smtpPassword = secret; }},
        {{files.refreshToken, keyring::OAuthAccount(pop3User, provider)},
         [&tokens] { return tokens.RefreshToken(); },
         [&tokens](const std::string& secret) { tokens.Restore(secret); }},
        {{files.clientSecret, keyring::AccountKey("oauth-client", mail.oauthClientId, provider)},
         [&mail] { return mail.oauthClientSecret; },
         [&mail](const std::string& secret) { mail.oauthClientSecret = secret; }},
    };
}

void TfrmVestrelMain::ReadSecrets() {
    ShowSecretStore();
    // TakePage first stores the shown mailbox's page into its entry. Without it, ShowPage would
    // redraw the page from values that do not hold its latest edits.
    TakePage();
    for (auto& mailbox : mailboxes_) {
        for (const SecretField& field : SecretFields(*mailbox)) {
            field.apply(secretVault_->Read(field.slot));
        }
    }
    // The page is redrawn so that the shown mailbox's freshly read secrets appear in its fields.
    ShowPage();
}

void TfrmVestrelMain::SaveSecrets() {
    // Without TakePage, the shown mailbox would save the secrets it had before the page was
    // edited.
    TakePage();
    for (auto& mailbox : mailboxes_) {
        // The mailbox directory is prepared before any of its slots is saved, because the file
        // slots live in it.
        PrepareMailboxDirectory(mailbox->watch.Files());
        for (const SecretField& field : SecretFields(*mailbox)) {
            secretVault_->Save(field.slot, field.current());
        }
    }
}

void TfrmVestrelMain::SaveOAuthSecrets(WatchedMailbox& mailbox) {
    // Only the shown mailbox has page values that may be newer than its entry.
    if (&mailbox == &Shown()) {
        TakePage();
    }
    PrepareMailboxDirectory(mailbox.watch.Files());
    for (const SecretField& field : SecretFields(mailbox)) {
        // Only the refresh token and client secret slots are picked out, matched by their file
        // path.
        if (field.slot.file == mailbox.watch.Files().refreshToken ||
            field.slot.file == mailbox.watch.Files().clientSecret) {
            secretVault_->Save(field.slot, field.current());
        }
    }
}
