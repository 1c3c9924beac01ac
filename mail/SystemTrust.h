#pragma once

#include <openssl/types.h>

#include <memory>

namespace mail {

// The system's trust file (the one OpenSSL reads by default, or the file
// SSL_CERT_FILE names), read once and kept while it stays the same. OpenSSL
// 3.0 needs 30 to 50 ms of processor time to read it (some 150 certificates,
// each key decoded through its provider machinery), more than all the
// decryption of a thousand mails, and the program opens a TLS connection at
// every check and for every mail it sends. Whoever makes those connections
// keeps one of these for all of them (TlsOptions::systemTrust). The file is
// read again when SSL_CERT_FILE names another one or the file was replaced,
// rewritten or changed its permissions, so every connection trusts what it
// would trust had it read the file itself. Not for use from two threads.
class SystemTrust {
public:
    SystemTrust();
    ~SystemTrust();
    SystemTrust(const SystemTrust&) = delete;
    SystemTrust& operator=(const SystemTrust&) = delete;

    // Gives `store` what SSL_CTX_set_default_verify_paths would: the file's
    // certificates and revocation lists, then the system's certificate
    // directory, whose certificates OpenSSL reads one by one as a chain
    // needs them.
    void AddTo(X509_STORE* store);

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

}  // namespace mail
