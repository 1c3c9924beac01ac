// How the servers are reached: the connection controls of the mail settings
// page, the settings each pass and mail connects with, and the question about
// a server certificate that could not be verified.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <cstdlib>
#include <utility>

#include "app/CertificateQuestionText.h"
#include "app/ConnectionFields.h"
#include "app/ControlPlacement.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "core/files/AtomicFile.h"
#include "core/files/ProfileFile.h"
#include "core/settings/CertificateTrust.h"
#include "core/settings/DataFiles.h"
#include "core/settings/MailProviders.h"
#include "mail/MailError.h"
#include "mail/ReasonText.h"
#include "platform/MessageBox.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

namespace {

using connection_fields::FillUsualPorts;
using connection_fields::PortField;
using connection_fields::PortIn;
using connection_fields::SecurityChoice;
using connection_fields::SecurityOf;
using placement::Caption;
using placement::Edit;
using placement::MakeButton;
using placement::Place;

}  // namespace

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
    ShowConnectionSettings(settings);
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

void TfrmVestrelMain::ShowConnectionSettings(const MailSettings& settings) {
    // The port goes in after the mode, so that the mode's usual port does not
    // replace the one read.
    cboProtocol->setCurrentIndex(static_cast<int>(settings.protocol));
    cboPop3Security->setCurrentIndex(static_cast<int>(settings.pop3Security));
    ePop3Port->setText(QString::number(settings.pop3Port));
    chkApop->setChecked(settings.useApop);
    // The inbox is the field's placeholder.
    ShowText(eFolder, settings.folder == "INBOX" ? std::string() : settings.folder);
    cboSmtpSecurity->setCurrentIndex(static_cast<int>(settings.smtpSecurity));
    eSmtpPort->setText(QString::number(settings.smtpPort));
    chkSmtpAuth->setChecked(settings.smtpAuth);
    chkSmtpAuthSame->setChecked(settings.smtpAuthSameAsPop3);
    ShowText(eSmtpID, settings.smtpUserId);
}

// A field without a usable port gives 0.
void TfrmVestrelMain::TakeConnectionSettings(MailSettings& settings) const {
    settings.pop3Security = SecurityOf(cboPop3Security);
    settings.pop3Port = PortIn(ePop3Port);
    settings.useApop = chkApop->isChecked();
    settings.protocol = static_cast<MailProtocol>(cboProtocol->currentIndex());
    settings.smtpSecurity = SecurityOf(cboSmtpSecurity);
    settings.smtpPort = PortIn(eSmtpPort);
    settings.smtpAuth = chkSmtpAuth->isChecked();
    settings.smtpAuthSameAsPop3 = chkSmtpAuthSame->isChecked();
}

// Asked between passes without waiting for the answer, so monitoring goes on
// meanwhile; one question at a time.
void TfrmVestrelMain::AskAboutPendingCertificate() {
    if (!pendingCertificate_ || certificateQuestionOpen_) {
        return;
    }
    const core::CertificateQuestion question = *std::exchange(pendingCertificate_, std::nullopt);
    certificateQuestionOpen_ = true;
    msgbox::AskWithoutWaiting(this, QuestionText(question), [this, question](bool yes) {
        certificateQuestionOpen_ = false;
        RunReportingErrors([this, &question, yes] { watch_.Answer(question, yes); });
    });
}
