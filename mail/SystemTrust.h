#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

namespace mail {

// The system's trust file (the one OpenSSL reads by default) and the file
// SSL_CERT_FILE names, each read once and kept while it stays the same.
// SSL_CERT_FILE adds an authority (a company's, whose certificates its mail
// servers show) to the system's: OpenSSL itself reads that file instead of
// the system's, so a user who named the company's file would trust no public
// server any more. OpenSSL 3.0 needs 30 to 50 ms of processor time to read
// the system's file (some 150 certificates, each key decoded through its
// provider machinery), more than all the decryption of a thousand mails, and
// the program opens a TLS connection at every check and for every mail it
// sends. Whoever makes those connections keeps one of these for all of them
// (TlsOptions::systemTrust). A file is read again when SSL_CERT_FILE names
// another one or the file was replaced, rewritten or changed its
// permissions, so every connection trusts what it would trust had it read
// the files itself. Not for use from two threads.
class SystemTrust {
public:
    SystemTrust();
    // With another file in the place of the system's (for tests).
    explicit SystemTrust(std::string systemFile);
    ~SystemTrust();
    SystemTrust(const SystemTrust&) = delete;
    SystemTrust& operator=(const SystemTrust&) = delete;

    // Gives `store` the certificates and revocation lists of both files,
    // then the system's certificate directory, whose certificates OpenSSL
    // reads one by one as a chain needs them.
    void AddTo(X509_STORE* store);

private:
    struct Kept;
    std::string systemFile_;
    std::unique_ptr<Kept> kept_;
};

}  // namespace mail
