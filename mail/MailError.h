#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace mail {

// A failure of the mail layer. what() is a sentence for the user, in UTF-8:
// what we were doing and, where a server answered, its words after ours
// ("POP3 STATに失敗しました　サーバーの応答:-ERR ...", mail/ReasonText.h).
// serverReply() keeps the server's reply line apart (empty when there was none).
class MailError : public std::runtime_error {
public:
    explicit MailError(const std::string& message, std::string serverReply = {})
        : std::runtime_error(message), serverReply_(std::move(serverReply)) {}
    [[nodiscard]] const std::string& serverReply() const { return serverReply_; }

private:
    std::string serverReply_;
};

// A message larger than the client's size cap. It was read to its end and
// thrown away, so the connection is still in step: the caller may skip the
// message and go on with the next command.
class MessageTooLarge : public MailError {
public:
    MessageTooLarge(int number, std::size_t limit, const std::string& message,
                    std::string serverReply = {})
        : MailError(message, std::move(serverReply)), number_(number), limit_(limit) {}
    [[nodiscard]] int number() const { return number_; }
    [[nodiscard]] std::size_t limit() const { return limit_; }

private:
    int number_;
    std::size_t limit_;
};

// The server answered the recipient, the DATA command or the end of the
// data with a refusal: it refused this message, for this recipient, while
// the session itself worked. Any other failure (no connection, a refused
// greeting, sign-in or sender) is the server's or the way to it, and says
// nothing about the recipient. code() is the reply's code, 400 to 599 for a
// server that keeps to RFC 5321: 4xx for a refusal that may pass (a full
// mailbox, a greylist), 5xx for one that will not.
class MessageRefused : public MailError {
public:
    // `message` is our sentence with the reply after it (mail/ReasonText.h).
    MessageRefused(int code, const std::string& message, const std::string& reply)
        : MailError(message, reply), code_(code) {}
    // The reply alone, for a refusal made up by a test.
    MessageRefused(int code, const std::string& reply) : MessageRefused(code, reply, reply) {}
    [[nodiscard]] int code() const { return code_; }
    [[nodiscard]] bool permanent() const { return code_ >= 500 && code_ <= 599; }

private:
    int code_;
};

// Why a server certificate was refused.
enum class CertificateProblem {
    UnknownIssuer,        // no trusted authority signed it
    SelfSigned,           // signed by itself and not trusted as such
    HostMismatch,         // made out to another host name or address
    Expired,              // its validity ended
    NotYetValid,          // its validity has not begun
    FingerprintMismatch,  // not the certificate the user pinned
    Other,                // any other verification failure (revoked, bad signature, ...)
};

// What a user needs to decide whether to trust a certificate. Dates are
// "YYYY-MM-DD HH:MM:SS UTC", the fingerprint is the SHA-256 of the DER form
// as "AA:BB:...".
struct CertificateInfo {
    std::string subject;
    std::string issuer;
    std::string notBefore;
    std::string notAfter;
    std::string sha256;
};

// A server certificate we could not verify. what() names the host and the
// reason in words; the record of the certificate is kept for a dialog that
// asks whether to trust it.
class CertificateError : public MailError {
public:
    CertificateError(const std::string& message, std::string host, CertificateProblem problem,
                     CertificateInfo certificate)
        : MailError(message),
          host_(std::move(host)),
          problem_(problem),
          certificate_(std::move(certificate)) {}
    [[nodiscard]] const std::string& host() const { return host_; }
    [[nodiscard]] CertificateProblem problem() const { return problem_; }
    [[nodiscard]] const CertificateInfo& certificate() const { return certificate_; }

private:
    std::string host_;
    CertificateProblem problem_;
    CertificateInfo certificate_;
};

}  // namespace mail
