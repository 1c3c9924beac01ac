/*
 * Wraps a connection in TLS in one of two ways, and words the failures of each the same way for
 * POP3 and SMTP.
 */
#include "mail/TlsSetup.h"

#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/ReasonText.h"
#include "mail/TcpStream.h"

namespace mail {

bool IsTlsStream(const ByteStream& stream) {
    return dynamic_cast<const TlsStream*>(&stream) != nullptr;
}

std::unique_ptr<ByteStream> SecureFromTheStart(std::unique_ptr<ByteStream> stream,
                                               const std::string& host, const TlsOptions& options,
                                               std::string_view protocol) {
    if (IsTlsStream(*stream)) {
        return stream;
    }
    auto* tcp = dynamic_cast<TcpStream*>(stream.get());
    if (tcp == nullptr) {
        throw MailError(std::string(protocol) + "をSSL/TLSで使うにはネットワークの接続が必要です");
    }
    (void)stream.release();
    return std::make_unique<TlsStream>(std::unique_ptr<TcpStream>(tcp), host, options);
}

void UpgradeToTls(LineConnection& connection, const std::string& host, const TlsOptions& options,
                  std::string_view command) {
    try {
        connection.StartTls(host, options);
    } catch (const CertificateError&) {
        throw;
    } catch (const MailError& error) {
        // Closed before rethrowing, so no plain-text command follows a failed upgrade.
        connection.Close();
        throw MailError(reason::Then(std::string(command) + "に失敗しました", error.what()));
    }
}

}  // namespace mail
