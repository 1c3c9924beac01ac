#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail/ByteStream.h"
#include "mail/MailError.h"
#include "mail/TcpStream.h"

namespace mail {

class SystemTrust;

// How a TLS stream decides to trust the server.
struct TlsOptions {
    // A file of PEM certificates trusted besides the system's trust store
    // (a company or test authority); empty for the system's store alone.
    std::string caFile;
    // When not empty: the SHA-256 fingerprint of the one server certificate
    // to accept (64 hex digits, any case, colons allowed). It replaces the
    // chain and host name checks, for self-signed servers and hosting whose
    // certificate names another host.
    std::string pinnedSha256;
    // The system's trust file as kept between connections; without it every
    // connection reads the file itself.
    std::shared_ptr<SystemTrust> systemTrust;
};

// TLS (1.2 or newer) over an already connected TcpStream: right after the
// connect for implicit TLS, or after a plain STARTTLS/STLS exchange on the same
// socket. It waits, times out and calls the idle callback exactly as the
// TcpStream does, since every byte goes through that stream.
class TlsStream final : public ByteStream {
public:
    // Does the handshake and checks the certificate against `host` (the name
    // the user gave: a host name is sent as SNI and checked against the
    // certificate's names, an IP address against its addresses). Throws
    // CertificateError when the certificate is refused, MailError when the
    // handshake fails otherwise or the options are unusable.
    TlsStream(std::unique_ptr<TcpStream> tcp, std::string host, const TlsOptions& options);
    ~TlsStream() override;
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    [[nodiscard]] std::size_t Read(char* buffer, std::size_t size) override;
    void Write(std::string_view data) override;
    // Sends close_notify when the socket takes it at once, then closes.
    void Close() override;
    [[nodiscard]] bool IsOpen() const override;
    // Readable at once while OpenSSL holds bytes not read yet.
    [[nodiscard]] Readiness WaitReadable(int timeoutMs, int wakeFd) override;

    // The negotiated protocol ("TLSv1.3") and the server certificate.
    [[nodiscard]] std::string Protocol() const;
    [[nodiscard]] const CertificateInfo& Certificate() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "AA:BB:..." (32 pairs) for the SHA-256 of a certificate's DER bytes.
[[nodiscard]] std::string CertificateFingerprint(std::string_view der);
// A fingerprint as the user typed it (any case, colons or spaces between
// pairs) in the "AA:BB:..." form; nullopt unless it holds exactly 64 hex digits.
[[nodiscard]] std::optional<std::string> NormalizeFingerprint(std::string_view typed);

}  // namespace mail
