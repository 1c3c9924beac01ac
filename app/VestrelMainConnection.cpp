// How the servers are reached: what the connection controls of the mail
// settings page do, the providers' settings, and the question about a server
// certificate that could not be verified.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <utility>

#include "app/CertificateQuestionText.h"
#include "app/SettingsPage.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "core/settings/MailProviders.h"
#include "platform/MessageBox.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

void TfrmVestrelMain::ConnectConnectionGroups() {
    connect(chkSmtpAuth, &QCheckBox::toggled, this, [this] { EnableSmtpLogin(); });
    connect(chkSmtpAuthSame, &QCheckBox::toggled, this, [this] { EnableSmtpLogin(); });
    connect(cboProtocol, &QComboBox::currentIndexChanged, this, [this] { EnableReceiving(); });
    connect(cboProvider, &QComboBox::activated, this, [this](int index) { ProviderChosen(index); });
    EnableSmtpLogin();
    EnableReceiving();
}

// The login, the folder and the trusted certificates stay as they are.
void TfrmVestrelMain::ProviderChosen(int index) {
    if (index < 1 || index > int(MailProviders().size())) {
        return;
    }
    MailSettings settings =
        PageSettings([this](const QLineEdit* field) { return StoredText(field); });
    UseProvider(MailProviders()[std::size_t(index - 1)], settings);
    ShowText(ePOP3, settings.pop3Server);
    ShowText(eSMTP, settings.smtpServer);
    settings_page::ShowConnection(*this, settings, ShownTextInto());
    cboAuthMethod->setCurrentIndex(static_cast<int>(settings.authMethod));
    KeepSignInOfThisMethodOnly();
    ShowSignIn();
}

// The folder is IMAP's; APOP is a POP3 password login's.
void TfrmVestrelMain::EnableReceiving() {
    const bool imap = static_cast<MailProtocol>(cboProtocol->currentIndex()) == MailProtocol::Imap;
    eFolder->setEnabled(imap);
    chkApop->setEnabled(!imap && CurrentAuthMethod() == AuthMethod::Password);
}

// The SMTP login fields are used only with authentication on and without
// the POP3 login.
void TfrmVestrelMain::EnableSmtpLogin() {
    chkSmtpAuthSame->setEnabled(chkSmtpAuth->isChecked());
    const bool own = chkSmtpAuth->isChecked() && !chkSmtpAuthSame->isChecked();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{Label23, eSmtpID, Label24, eSmtpPassWord}) {
        widget->setEnabled(own);
    }
}

// Asked between passes without waiting for the answer, so monitoring goes on
// meanwhile; one question at a time.
void TfrmVestrelMain::AskAboutPendingCertificate() {
    if (!pendingCertificate_ || certificateQuestionOpen_) {
        return;
    }
    const PendingCertificate pending = *std::exchange(pendingCertificate_, std::nullopt);
    certificateQuestionOpen_ = true;
    msgbox::AskWithoutWaiting(this, QuestionText(pending.question), [this, pending](bool yes) {
        certificateQuestionOpen_ = false;
        RunReportingErrors([this, &pending, yes] {
            if (WatchedMailbox* mailbox = FindMailbox(pending.mailboxId)) {
                mailbox->watch.Answer(pending.question, yes);
            }
        });
    });
}
