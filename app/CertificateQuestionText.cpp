/*
 * Builds the question asked when a server's certificate could not be verified or differs from one
 * trusted before. It names the service and host:port, then gives either the change warning or the
 * refusal reason. After that come the certificate's subject, issuer, validity dates and SHA-256
 * fingerprint, with lines split by a bare CR.
 */
#include "app/CertificateQuestionText.h"

#include "mail/ReasonText.h"

namespace {

// In the words of the refusal the mail layer raised.
QString ProblemText(mail::CertificateProblem problem) {
    return QString::fromStdString(mail::reason::ProblemText(problem));
}

// Smtp breaks out to the shared return after the switch, so any value outside the three
// enumerators also reads as SMTP.
QString ServiceName(MailService service) {
    switch (service) {
        case MailService::Pop3:
            return QStringLiteral("POP3");
        case MailService::Imap:
            return QStringLiteral("IMAP");
        case MailService::Smtp:
            break;
    }
    return QStringLiteral("SMTP");
}

QString ServerText(const std::string& host, int port) {
    return QString::fromStdString(host) + QLatin1Char(':') + QString::number(port);
}

}  // namespace

QString QuestionText(const core::CertificateQuestion& question) {
    const auto& certificate = question.certificate;
    QString text = ServiceName(question.service) + QStringLiteral("サーバー ") +
                   ServerText(question.host, question.port);
    // Only the unverified case quotes the problem; a changed certificate shows the warning alone.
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
