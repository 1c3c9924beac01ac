// How the servers are reached: the connection controls of the mail settings
// page, the settings each pass and mail connects with, and the question about
// a server certificate that could not be verified.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpressionValidator>

#include <cstdlib>
#include <utility>

#include "app/CertificateQuestionText.h"
#include "app/ControlPlacement.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "core/files/AtomicFile.h"
#include "core/files/ProfileFile.h"
#include "core/settings/CertificateTrust.h"
#include "core/settings/DataFiles.h"
#include "mail/MailError.h"
#include "mail/ReasonText.h"
#include "platform/MessageBox.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

namespace {

using placement::Caption;
using placement::Edit;
using placement::MakeButton;
using placement::Place;

QComboBox* SecurityChoice(QWidget* parent, const char* name, int x, int y) {
    auto* box = Place<QComboBox>(parent, name, x, y, 90, 20);
    // In the order of ConnectionSecurity, so that an index is a mode.
    box->addItems({QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS"), QStringLiteral("なし")});
    return box;
}

TCBEditEx* PortField(QWidget* parent, const char* name, const QString& label, int x, int y) {
    auto* field = Edit(parent, name, label, x, y, 50, imDisable);
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), field));
    return field;
}

ConnectionSecurity SecurityOf(const QComboBox* box) {
    return static_cast<ConnectionSecurity>(box->currentIndex());
}

// Choosing a mode puts its usual port in the field, unless the user typed a
// port of their own (one that is not the usual port of the mode before).
void FillUsualPorts(QComboBox* box, QLineEdit* port, MailService service) {
    QObject::connect(box, &QComboBox::currentIndexChanged, port,
                     [box, port, service, previous = SecurityOf(box)]() mutable {
                         const ConnectionSecurity now = SecurityOf(box);
                         const QString usualBefore = QString::number(UsualPort(service, previous));
                         if (port->text().isEmpty() || port->text() == usualBefore) {
                             port->setText(QString::number(UsualPort(service, now)));
                         }
                         previous = now;
                     });
}

// The port a field holds, or 0 when it holds none in 1 to 65535.
int PortIn(const QLineEdit* field) {
    bool ok = false;
    const int port = field->text().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : 0;
}

}  // namespace

void TfrmVestrelMain::BuildConnectionGroups() {
    QWidget* page = TabSheet2;
    GroupBox4 = Place<QGroupBox>(page, "GroupBox4", 17, 318, 262, 180);
    GroupBox4->setTitle(QStringLiteral("POP3接続"));
    Label19 = Caption(GroupBox4, "Label19", QStringLiteral("接続の保護"), 20, 27);
    cboPop3Security = SecurityChoice(GroupBox4, "cboPop3Security", 105, 23);
    Label20 = Caption(GroupBox4, "Label20", QStringLiteral("ポート番号"), 20, 57);
    ePop3Port = PortField(GroupBox4, "ePop3Port", QStringLiteral("POP3ポート番号"), 105, 53);
    chkApop =
        MakeButton<QCheckBox>(GroupBox4, "chkApop", QStringLiteral("APOPで認証"), 105, 84, 140, 17);
    FillUsualPorts(cboPop3Security, ePop3Port, MailService::Pop3);

    GroupBox5 = Place<QGroupBox>(page, "GroupBox5", 290, 318, 299, 180);
    GroupBox5->setTitle(QStringLiteral("SMTP接続"));
    Label21 = Caption(GroupBox5, "Label21", QStringLiteral("接続の保護"), 20, 27);
    cboSmtpSecurity = SecurityChoice(GroupBox5, "cboSmtpSecurity", 105, 23);
    Label22 = Caption(GroupBox5, "Label22", QStringLiteral("ポート番号"), 20, 57);
    eSmtpPort = PortField(GroupBox5, "eSmtpPort", QStringLiteral("SMTPポート番号"), 105, 53);
    chkSmtpAuth = MakeButton<QCheckBox>(GroupBox5, "chkSmtpAuth", QStringLiteral("SMTP認証を使う"),
                                        105, 84, 130, 17);
    chkSmtpAuthSame = MakeButton<QCheckBox>(GroupBox5, "chkSmtpAuthSame",
                                            QStringLiteral("POP3と同じ"), 122, 104, 120, 17);
    Label23 = Caption(GroupBox5, "Label23", QStringLiteral("ユーザーID"), 20, 130);
    eSmtpID = Edit(GroupBox5, "eSmtpID", QStringLiteral("SMTP認証のユーザーID"), 105, 126, 170,
                   imDisable);
    Label24 = Caption(GroupBox5, "Label24", QStringLiteral("パスワード"), 20, 155);
    eSmtpPassWord = Edit(GroupBox5, "eSmtpPassWord", QStringLiteral("SMTP認証のパスワード"), 105,
                         151, 170, imDisable);
    eSmtpPassWord->setEchoMode(QLineEdit::Password);
    eSmtpPassWord->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    FillUsualPorts(cboSmtpSecurity, eSmtpPort, MailService::Smtp);
    connect(chkSmtpAuth, &QCheckBox::toggled, this, [this] { EnableSmtpLogin(); });
    connect(chkSmtpAuthSame, &QCheckBox::toggled, this, [this] { EnableSmtpLogin(); });
    EnableSmtpLogin();

    QWidget::setTabOrder(cboInterval, cboPop3Security);
    for (auto [from, to] : {std::pair<QWidget*, QWidget*>{cboPop3Security, ePop3Port},
                            {ePop3Port, chkApop},
                            {chkApop, cboSmtpSecurity},
                            {cboSmtpSecurity, eSmtpPort},
                            {eSmtpPort, chkSmtpAuth},
                            {chkSmtpAuth, chkSmtpAuthSame},
                            {chkSmtpAuthSame, eSmtpID},
                            {eSmtpID, eSmtpPassWord}}) {
        QWidget::setTabOrder(from, to);
    }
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
    cboPop3Security->setCurrentIndex(static_cast<int>(settings.pop3Security));
    ePop3Port->setText(QString::number(settings.pop3Port));
    chkApop->setChecked(settings.useApop);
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
    settings.smtpSecurity = SecurityOf(cboSmtpSecurity);
    settings.smtpPort = PortIn(eSmtpPort);
    settings.smtpAuth = chkSmtpAuth->isChecked();
    settings.smtpAuthSameAsPop3 = chkSmtpAuthSame->isChecked();
}

std::string TfrmVestrelMain::LogBytes(const QString& text) {
    return sjis::FromUnicodeOrGeta(text);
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
