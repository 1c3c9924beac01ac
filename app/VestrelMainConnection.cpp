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

// The trust store of the tests: an authority trusted besides the system's.
constexpr const char* kTestCaVariable = "VESTREL_TEST_CA_FILE";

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

// In the words of the refusal the mail layer raised.
QString ProblemText(mail::CertificateProblem problem) {
    return QString::fromStdString(mail::reason::ProblemText(problem));
}

QString ServiceName(MailService service) {
    return service == MailService::Pop3 ? QStringLiteral("POP3") : QStringLiteral("SMTP");
}

QString ServerText(const std::string& host, int port) {
    return QString::fromStdString(host) + QLatin1Char(':') + QString::number(port);
}

QString QuestionText(const TfrmVestrelMain::CertificateQuestion& question) {
    const auto& certificate = question.certificate;
    QString text = ServiceName(question.service) + QStringLiteral("サーバー ") +
                   ServerText(question.host, question.port);
    text += question.changed ? QStringLiteral(
                                   " の証明書が、以前に信頼した証明書から変わっています.\r"
                                   "第三者が通信に割り込んでいるおそれがあります.\r")
                             : QStringLiteral(" の証明書を確認できませんでした.\r理由: ") +
                                   ProblemText(question.problem) + QStringLiteral(".\r");
    text += QStringLiteral("\r発行先: ") + QString::fromStdString(certificate.subject);
    text += QStringLiteral("\r発行者: ") + QString::fromStdString(certificate.issuer);
    text += QStringLiteral("\r有効期間: ") + QString::fromStdString(certificate.notBefore) +
            QStringLiteral(" ～ ") + QString::fromStdString(certificate.notAfter);
    text += QStringLiteral("\rSHA-256: ") + QString::fromStdString(certificate.sha256);
    return text + QStringLiteral("\r\rこの証明書を信頼しますか?");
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

void TfrmVestrelMain::TakeConnectionSettings(MailSettings& settings) const {
    settings.pop3Security = SecurityOf(cboPop3Security);
    // A field without a usable port keeps the mode's usual one in the file;
    // monitoring does not start with it.
    settings.pop3Port = PortIn(ePop3Port);
    if (settings.pop3Port == 0) {
        settings.pop3Port = UsualPort(MailService::Pop3, settings.pop3Security);
    }
    settings.useApop = chkApop->isChecked();
    settings.smtpSecurity = SecurityOf(cboSmtpSecurity);
    settings.smtpPort = PortIn(eSmtpPort);
    if (settings.smtpPort == 0) {
        settings.smtpPort = UsualPort(MailService::Smtp, settings.smtpSecurity);
    }
    settings.smtpAuth = chkSmtpAuth->isChecked();
    settings.smtpAuthSameAsPop3 = chkSmtpAuthSame->isChecked();
    settings.smtpUserId = StoredText(eSmtpID);
}

// The start checks of the connection controls, after those of the server
// fields; `refuse` shows the message and puts the focus in the field.
bool TfrmVestrelMain::CheckConnectionSettings(
    const std::function<bool(const QString&, QWidget*)>& refuse) {
    if (PortIn(ePop3Port) == 0) {
        return refuse(QStringLiteral("POP3のポート番号 (1～65535) が不正です."), ePop3Port);
    }
    if (PortIn(eSmtpPort) == 0) {
        return refuse(QStringLiteral("SMTPのポート番号 (1～65535) が不正です."), eSmtpPort);
    }
    if (chkSmtpAuth->isChecked() && !chkSmtpAuthSame->isChecked()) {
        if (eSmtpID->text().isEmpty()) {
            return refuse(QStringLiteral("SMTP認証のユーザーIDが指定されていません."), eSmtpID);
        }
        if (eSmtpPassWord->text().isEmpty()) {
            return refuse(QStringLiteral("SMTP認証のパスワードが指定されていません."),
                          eSmtpPassWord);
        }
    }
    return true;
}

mail::Pop3Settings TfrmVestrelMain::Pop3SettingsFromFields() const {
    mail::Pop3Settings settings;
    settings.host = TextOf(ePOP3);
    settings.port = PortIn(ePop3Port);
    settings.username = TextOf(eID);
    settings.password = TextOf(ePassWord);
    settings.security = static_cast<mail::Pop3Security>(SecurityOf(cboPop3Security));
    settings.useApop = chkApop->isChecked();
    return settings;
}

mail::SmtpSettings TfrmVestrelMain::SmtpSettingsFromFields() const {
    mail::SmtpSettings settings;
    settings.port = PortIn(eSmtpPort);
    settings.security = static_cast<mail::SmtpSecurity>(SecurityOf(cboSmtpSecurity));
    // "なし" is the user's choice to send the password without encryption.
    settings.allowPlainAuth = settings.security == mail::SmtpSecurity::None;
    if (chkSmtpAuth->isChecked()) {
        const bool same = chkSmtpAuthSame->isChecked();
        settings.username = TextOf(same ? eID : eSmtpID);
        settings.password = TextOf(same ? ePassWord : eSmtpPassWord);
    }
    settings.tls = TrustFor(TextOf(eSMTP), settings.port);
    return settings;
}

// Read when a connection is made: a certificate trusted during monitoring
// counts from the next connection on.
mail::TlsOptions TfrmVestrelMain::TrustFor(const std::string& host, int port) const {
    mail::TlsOptions options;
    options.systemTrust = systemTrust_;
    if (const char* testCa = std::getenv(kTestCaVariable)) {
        options.caFile = testCa;
    }
    try {
        const auto profile = core::ProfileFile::Load(std::string(kSettingsFileName));
        options.pinnedSha256 = TrustedFingerprint(profile, host, port).value_or("");
    } catch (const core::FileError&) {
        // Without the file nothing is trusted beyond the trust store.
    }
    return options;
}

void TfrmVestrelMain::NoteCertificateRefusal(const mail::CertificateError& error,
                                             MailService service) {
    CertificateQuestion question;
    question.service = service;
    question.host = error.host();
    question.port = service == MailService::Pop3 ? PortIn(ePop3Port) : PortIn(eSmtpPort);
    question.problem = error.problem();
    question.certificate = error.certificate();
    question.changed = error.problem() == mail::CertificateProblem::FingerprintMismatch;
    const QString line = QStringLiteral("証明書を確認できないため接続しませんでした　サーバー:") +
                         ServerText(question.host, question.port) + QStringLiteral("　理由:") +
                         ProblemText(question.problem);
    MakeLog(LogBytes(line));
    NoteFailure(line);
    const std::string answeredKey =
        CertificateKey(question.host, question.port) + ' ' + question.certificate.sha256;
    if (question.certificate.sha256.empty() || refusedCertificates_.contains(answeredKey)) {
        return;  // nothing to trust, or the user said No to it already
    }
    pendingCertificate_ = std::move(question);
}

void TfrmVestrelMain::LogLoginFailure(const std::exception& error) {
    const QString reason = sjis::ErrorText(error);
    MakeLog(LogBytes(QStringLiteral("理由:") + reason));
    NoteFailure(QStringLiteral("POP3ログイン失敗: ") + reason);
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
    const CertificateQuestion question = *std::exchange(pendingCertificate_, std::nullopt);
    certificateQuestionOpen_ = true;
    msgbox::AskWithoutWaiting(this, QuestionText(question), [this, question](bool yes) {
        certificateQuestionOpen_ = false;
        RunReportingErrors([this, &question, yes] { AnswerCertificateQuestion(question, yes); });
    });
}

void TfrmVestrelMain::AnswerCertificateQuestion(const CertificateQuestion& question, bool yes) {
    const QString server = ServerText(question.host, question.port);
    if (!yes) {
        refusedCertificates_.insert(CertificateKey(question.host, question.port) + ' ' +
                                    question.certificate.sha256);
        MakeLog(LogBytes(QStringLiteral("証明書を信頼しませんでした　サーバー:") + server));
        return;
    }
    const std::string path(kSettingsFileName);
    auto profile = core::ProfileFile::Load(path);
    TrustFingerprint(profile, question.host, question.port, question.certificate.sha256);
    profile.Save(path);
    MakeLog(LogBytes(QStringLiteral("証明書を信頼しました　サーバー:") + server +
                     QStringLiteral("　SHA-256:") +
                     QString::fromStdString(question.certificate.sha256)));
}
