// Server certificates: the trust each connection is made with, a refusal
// and the question it leads to, and the user's answer.

#include <cstdlib>

#include "core/settings/CertificateTrust.h"
#include "core/watch/LogText.h"
#include "core/watch/Watch.h"
#include "mail/ReasonText.h"

namespace core {

namespace {

// The trust store of the tests: an authority trusted besides the system's.
constexpr const char* kTestCaVariable = "VESTREL_TEST_CA_FILE";

std::string ServerText(const std::string& host, int port) {
    return host + ':' + std::to_string(port);
}

std::string AnsweredKey(const CertificateQuestion& question) {
    return CertificateKey(question.host, question.port) + ' ' + question.certificate.sha256;
}

}  // namespace

// A certificate trusted during monitoring counts from the next connection on.
mail::TlsOptions Watch::TrustFor(const std::string& host, int port) const {
    mail::TlsOptions options;
    options.systemTrust = systemTrust_;
    if (const char* testCa = std::getenv(kTestCaVariable)) {
        options.caFile = testCa;
    }
    options.pinnedSha256 = TrustedFingerprint(trusted_, host, port).value_or("");
    return options;
}

// A log line, and a question for later unless the user already said No to
// this certificate since monitoring started.
void Watch::NoteCertificateRefusal(const mail::CertificateError& error, MailService service) {
    CertificateQuestion question;
    question.service = service;
    question.host = error.host();
    question.port = service == MailService::Smtp ? mail_.smtpPort : mail_.pop3Port;
    question.problem = error.problem();
    question.certificate = error.certificate();
    question.changed = error.problem() == mail::CertificateProblem::FingerprintMismatch;
    const std::string line = "証明書を確認できないため接続しませんでした　サーバー:" +
                             ServerText(question.host, question.port) +
                             "　理由:" + mail::reason::ProblemText(question.problem);
    Log(line);
    NoteTrouble(line);
    if (question.certificate.sha256.empty() ||
        refusedCertificates_.contains(AnsweredKey(question))) {
        return;  // nothing to trust, or the user said No to it already
    }
    report_.certificate = std::move(question);
}

void Watch::Answer(const CertificateQuestion& question, bool yes) {
    const std::string server = ServerText(question.host, question.port);
    if (!yes) {
        refusedCertificates_.insert(AnsweredKey(question));
        Log("証明書を信頼しませんでした　サーバー:" + server);
        return;
    }
    const std::filesystem::path path(kSettingsFileName);
    auto profile = ProfileFile::Load(path);
    TrustFingerprint(profile, question.host, question.port, question.certificate.sha256);
    profile.Save(path);
    TrustFingerprint(trusted_, question.host, question.port, question.certificate.sha256);
    Log("証明書を信頼しました　サーバー:" + server + "　SHA-256:" + question.certificate.sha256);
}

}  // namespace core
