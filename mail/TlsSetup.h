#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mail/TlsStream.h"

namespace mail {

class ByteStream;
class LineConnection;

// The two ways POP3 and SMTP put TLS under a connection, with the same
// wording of their failures.

// Whether the stream is TLS already (a caller may hand one in).
[[nodiscard]] bool IsTlsStream(const ByteStream& stream);

// Implicit TLS (POP3S, SMTPS): a TcpStream put under TLS before its first
// byte, the certificate checked against `host`; a stream that is TLS already
// comes back as it is. Any other stream (a buffer of a test) is a MailError
// "<protocol> over SSL/TLS needs a network connection". A refused certificate
// is a CertificateError.
[[nodiscard]] std::unique_ptr<ByteStream> SecureFromTheStart(std::unique_ptr<ByteStream> stream,
                                                             const std::string& host,
                                                             const TlsOptions& options,
                                                             std::string_view protocol);

// The upgrade once the server has agreed to STLS or STARTTLS. A refused
// certificate stays a CertificateError, whole, so that the window can ask the
// user whether to trust it; any other failure is a MailError
// "<command>に失敗しました　<reason>". After a failure the connection is closed.
void UpgradeToTls(LineConnection& connection, const std::string& host, const TlsOptions& options,
                  std::string_view command);

}  // namespace mail
