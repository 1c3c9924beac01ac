#include "mail/TlsStream.h"

#include "mail/ReasonText.h"
#include "mail/SystemTrust.h"
#include "mail/TlsCertificate.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace mail {
namespace {

struct SslCtxFree {
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
struct SslFree {
    void operator()(SSL* p) const { SSL_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};

// What one handshake step or a read brings from the socket at most.
constexpr std::size_t kWireChunk = 64 * 1024;
// Plain text handed to SSL_write at once: the encrypted copy waits in memory
// until it is sent, so a huge write must not be encrypted whole.
constexpr std::size_t kWriteChunk = 64 * 1024;

bool IsIpLiteral(const std::string& host) {
    unsigned char addr[16];
    return inet_pton(AF_INET, host.c_str(), addr) == 1 ||
           inet_pton(AF_INET6, host.c_str(), addr) == 1;
}

using reason::Detail;
using reason::Then;

// A host name in a sentence (the user may have typed it in CP932).
std::string Named(const std::string& host) {
    return reason::Utf8Text(host);
}

// The reason of the first error OpenSSL queued, in its words; empty if none.
std::string QueuedReason(unsigned long* code) {
    *code = ERR_get_error();
    std::string reason;
    if (*code != 0) {
        const char* text = ERR_reason_error_string(*code);
        if (text != nullptr) {
            reason = text;
        } else if (ERR_GET_LIB(*code) == ERR_LIB_SYS) {
            reason = std::strerror(ERR_GET_REASON(*code));  // a file OpenSSL could not open
        } else {
            reason = "error " + std::to_string(ERR_GET_REASON(*code));
        }
    }
    ERR_clear_error();
    return reason;
}

}  // namespace

struct TlsStream::Impl {
    std::unique_ptr<TcpStream> tcp;
    std::string host;
    bool pinned = false;
    std::string pin;  // "AA:BB:..." when pinned
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
    std::unique_ptr<SSL, SslFree> ssl;
    BIO* wireIn = nullptr;                 // what came from the socket, owned by ssl
    BIO* wireOut = nullptr;                // what is to go to the socket, owned by ssl
    std::unique_ptr<X509, X509Free> leaf;  // the server certificate as verification saw it
    std::vector<char> wire = std::vector<char>(kWireChunk);
    CertificateInfo certificate;
    bool established = false;
    bool failed = false;  // a fatal TLS error: no close_notify may follow
    bool closed = false;

    // The steps of the constructor, in this order (TlsStream.cpp).
    // The fingerprint the user trusted, when one was typed.
    void TakePin(const std::string& typed);
    // TLS 1.2 or later; verified unless pinned.
    void SetUpContext();
    // The system's certificates and the user's file (not when pinned).
    void SetUpTrust(const TlsOptions& options);
    // The session, its bytes through memory.
    void SetUpSession();
    // SNI, and the name or address the certificate must hold.
    void SetPeerName();

    // Remembers the server certificate while OpenSSL verifies it: after a
    // refused handshake OpenSSL no longer hands it out, and the user must
    // see what was refused.
    static int VerifyCallback(int ok, X509_STORE_CTX* store) {
        auto* ssl = static_cast<SSL*>(
            X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self = ssl != nullptr ? static_cast<Impl*>(SSL_get_app_data(ssl)) : nullptr;
        X509* cert = X509_STORE_CTX_get0_cert(store);
        if (self != nullptr && !self->leaf && cert != nullptr && X509_up_ref(cert) == 1) {
            self->leaf.reset(cert);
        }
        return ok;
    }

    // Sends what OpenSSL has written, waiting like a plain write.
    void Flush() {
        char* data = nullptr;
        const long len = BIO_get_mem_data(wireOut, &data);
        if (len > 0) {
            tcp->Write(std::string_view(data, static_cast<std::size_t>(len)));
        }
        (void)BIO_reset(wireOut);
    }

    // Sends what the socket takes at once: an alert or close_notify that must
    // not hold up the failure or the close it belongs to.
    void FlushNow() noexcept {
        char* data = nullptr;
        const long len = BIO_get_mem_data(wireOut, &data);
        if (len > 0) {
            (void)tcp->SendNow(std::string_view(data, static_cast<std::size_t>(len)));
        }
        (void)BIO_reset(wireOut);
    }

    // Hands OpenSSL the next bytes from the socket, waiting like a plain read;
    // false when the peer has closed the connection.
    bool Fill() {
        const std::size_t n = tcp->Read(wire.data(), wire.size());
        if (n == 0) {
            return false;
        }
        BIO_write(wireIn, wire.data(), static_cast<int>(n));
        return true;
    }

    // "...とのTLSの開始に失敗しました", "...との暗号化した通信に失敗しました".
    [[nodiscard]] std::string Handshaking() const {
        return Named(host) + "とのTLSの開始に失敗しました";
    }
    [[nodiscard]] std::string Talking() const {
        return Named(host) + "との暗号化した通信に失敗しました";
    }

    [[noreturn]] void Fail(const std::string& failing, int sslError) {
        failed = true;
        FlushNow();  // the alert, if any
        unsigned long code = 0;
        const std::string openssl = QueuedReason(&code);
        const int lib = ERR_GET_LIB(code);
        const int why = ERR_GET_REASON(code);
        std::string text = failing;
        if (lib == ERR_LIB_SSL &&
            (why == SSL_R_UNSUPPORTED_PROTOCOL || why == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION ||
             why == SSL_R_NO_PROTOCOLS_AVAILABLE)) {
            text = Then(text, "サーバーがTLS 1.2以上に対応していません");
        } else if (lib == ERR_LIB_SSL &&
                   (why == SSL_R_WRONG_VERSION_NUMBER || why == SSL_R_PACKET_LENGTH_TOO_LONG)) {
            text = Then(text, "このポートのサーバーはTLSで話していないようです");
        } else if (openssl.empty()) {
            text = Then(text, sslError == SSL_ERROR_SYSCALL
                                  ? std::string("接続が切れました")
                                  : "OpenSSLのエラー" + std::to_string(sslError));
        }
        if (!openssl.empty()) {
            text = Then(text, Detail(openssl));
        }
        throw MailError(text);
    }

    [[noreturn]] void Refuse(CertificateProblem problem, const CertificateInfo& info,
                             const std::string& particulars) {
        throw CertificateError(Then(Named(host) + "の証明書を信頼できません",
                                    reason::ProblemText(problem) + particulars),
                               host, problem, info);
    }

    [[noreturn]] void RefuseVerified(long result) {
        failed = true;
        FlushNow();
        ERR_clear_error();
        X509* cert = leaf ? leaf.get() : SSL_get0_peer_certificate(ssl.get());
        const CertificateInfo info = DescribeCertificate(cert);
        switch (result) {
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            case X509_V_ERR_CERT_UNTRUSTED:
                Refuse(CertificateProblem::UnknownIssuer, info,
                       "(発行者:" + reason::Utf8Text(info.issuer) + ")");
            case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
                Refuse(CertificateProblem::SelfSigned, info,
                       "(発行先:" + reason::Utf8Text(info.subject) + ")");
            case X509_V_ERR_HOSTNAME_MISMATCH:
            case X509_V_ERR_IP_ADDRESS_MISMATCH:
                Refuse(
                    CertificateProblem::HostMismatch, info,
                    "(発行先:" + reason::Utf8Text(info.subject) + "　接続先:" + Named(host) + ")");
            case X509_V_ERR_CERT_HAS_EXPIRED:
                Refuse(CertificateProblem::Expired, info, "(有効期限:" + info.notAfter + ")");
            case X509_V_ERR_CERT_NOT_YET_VALID:
                Refuse(CertificateProblem::NotYetValid, info,
                       "(有効期間の始まり:" + info.notBefore + ")");
            default:
                Refuse(CertificateProblem::Other, info,
                       std::string(reason::kGap) + Detail(X509_verify_cert_error_string(result)));
        }
    }

    // The socket's own failure during the handshake (a time-out, a reset),
    // said as a failed start of TLS.
    template <typename Work>
    auto DuringHandshake(Work work) {
        try {
            return work();
        } catch (const MailError& e) {
            throw MailError(Then(Handshaking(), e.what()));
        }
    }

    void Handshake() {
        for (;;) {
            ERR_clear_error();
            const int rc = SSL_connect(ssl.get());
            const int error = SSL_get_error(ssl.get(), rc);
            if (rc == 1) {
                DuringHandshake([&] { Flush(); });
                break;
            }
            if (error == SSL_ERROR_WANT_READ) {
                DuringHandshake([&] { Flush(); });
                if (!DuringHandshake([&] { return Fill(); })) {
                    failed = true;
                    throw MailError(Then(Handshaking(), "サーバーが接続を閉じました"));
                }
                continue;
            }
            const long result = SSL_get_verify_result(ssl.get());
            if (!pinned && result != X509_V_OK) {
                RefuseVerified(result);
            }
            Fail(Handshaking(), error);
        }
        established = true;
        X509* peer = SSL_get0_peer_certificate(ssl.get());
        if (peer == nullptr) {
            Close();
            throw MailError(Then(Handshaking(), "サーバーが証明書を示しませんでした"));
        }
        certificate = DescribeCertificate(peer);
        if (pinned) {
            if (certificate.sha256 != pin) {
                Close();
                Refuse(CertificateProblem::FingerprintMismatch, certificate,
                       "(信頼したSHA-256:" + pin + "　示されたSHA-256:" + certificate.sha256 + ")");
            }
        } else if (SSL_get_verify_result(ssl.get()) != X509_V_OK) {
            RefuseVerified(SSL_get_verify_result(ssl.get()));  // not reached: verify is on
        }
    }

    void Close() noexcept {
        if (closed) {
            return;
        }
        closed = true;
        if (established && !failed) {
            // Best effort: a server that stopped reading must not hold us up.
            ERR_clear_error();
            (void)SSL_shutdown(ssl.get());
            FlushNow();
            ERR_clear_error();
        }
        tcp->Close();
    }
};

TlsStream::TlsStream(std::unique_ptr<TcpStream> tcp, std::string host, const TlsOptions& options)
    : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    if (!tcp || !tcp->IsOpen()) {
        throw MailError(Named(host) + "への接続がないため、暗号化できません");
    }
    s.tcp = std::move(tcp);
    s.host = std::move(host);
    s.TakePin(options.pinnedSha256);
    s.SetUpContext();
    if (!s.pinned) {
        s.SetUpTrust(options);
    }
    s.SetUpSession();
    s.SetPeerName();
    s.Handshake();
}

void TlsStream::Impl::TakePin(const std::string& typed) {
    if (typed.empty()) {
        return;
    }
    const auto normalized = NormalizeFingerprint(typed);
    if (!normalized) {
        throw MailError(Named(host) + "の信頼した証明書のSHA-256が64桁の16進数ではありません:「" +
                        reason::Utf8Text(typed) + "」");
    }
    pinned = true;
    pin = *normalized;
}

void TlsStream::Impl::SetUpContext() {
    ERR_clear_error();
    ctx.reset(SSL_CTX_new(TLS_client_method()));
    if (!ctx) {
        throw MailError(Named(host) + "とのTLSを準備できません");
    }
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    // A server that hangs up without close_notify reads as a closed stream:
    // POP3 and SMTP end their own replies and messages, so a cut is still
    // seen above, and many servers drop the socket after QUIT.
    SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (pinned) {
        // The fingerprint replaces chain and name checks; it is compared
        // once the handshake has shown the certificate, before any data.
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    } else {
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, &Impl::VerifyCallback);
    }
}

void TlsStream::Impl::SetUpTrust(const TlsOptions& options) {
    // Read afresh for this connection when no reading is kept: the same
    // trust either way, SSL_CERT_FILE beside the system's file.
    if (options.systemTrust) {
        options.systemTrust->AddTo(SSL_CTX_get_cert_store(ctx.get()));
    } else {
        SystemTrust().AddTo(SSL_CTX_get_cert_store(ctx.get()));
    }
    if (!options.caFile.empty() &&
        SSL_CTX_load_verify_locations(ctx.get(), options.caFile.c_str(), nullptr) != 1) {
        unsigned long code = 0;
        const std::string reason = QueuedReason(&code);
        throw MailError(Then(Named(host) + "に使う信頼する証明書のファイル「" +
                                 reason::Utf8Text(options.caFile) + "」を読めません",
                             Detail(reason)));
    }
}

void TlsStream::Impl::SetUpSession() {
    ssl.reset(SSL_new(ctx.get()));
    if (!ssl) {
        throw MailError(Named(host) + "とのTLSを準備できません");
    }
    SSL_set_app_data(ssl.get(), this);
    // The encrypted bytes go through memory to the TcpStream, so that the
    // TLS stream waits, times out, calls the idle callback and reports a
    // lost connection exactly as the plain one does (and never raises
    // SIGPIPE, which OpenSSL's socket writes would).
    wireIn = BIO_new(BIO_s_mem());
    wireOut = BIO_new(BIO_s_mem());
    if (wireIn == nullptr || wireOut == nullptr) {
        BIO_free(wireIn);
        BIO_free(wireOut);
        throw MailError(Named(host) + "とのTLSを準備できません");
    }
    SSL_set_bio(ssl.get(), wireIn, wireOut);
}

void TlsStream::Impl::SetPeerName() {
    if (IsIpLiteral(host)) {
        // No SNI for an address (RFC 6066); the address must be in the certificate.
        if (!pinned &&
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host.c_str()) != 1) {
            throw MailError(Named(host) + "の証明書を確かめる準備ができません");
        }
        return;
    }
    if (SSL_set_tlsext_host_name(ssl.get(), host.c_str()) != 1) {
        throw MailError(Named(host) + "にサーバー名を伝えられません (SNI)");
    }
    if (!pinned) {
        SSL_set_hostflags(ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(ssl.get(), host.c_str()) != 1) {
            throw MailError(Named(host) + "の証明書を確かめる準備ができません");
        }
    }
}

TlsStream::~TlsStream() {
    impl_->Close();
}

std::size_t TlsStream::Read(char* buffer, std::size_t size) {
    Impl& s = *impl_;
    if (s.closed || s.failed) {
        throw MailError(Named(s.host) + "との接続は閉じられています");
    }
    for (;;) {
        ERR_clear_error();
        std::size_t n = 0;
        const int rc = SSL_read_ex(s.ssl.get(), buffer, size, &n);
        if (rc == 1) {
            return n;
        }
        const int error = SSL_get_error(s.ssl.get(), rc);
        if (error == SSL_ERROR_ZERO_RETURN) {
            return 0;
        }
        if (error == SSL_ERROR_WANT_READ) {
            s.Flush();  // a key update answer, for instance
            if (!s.Fill()) {
                return 0;
            }
            continue;
        }
        s.Fail(s.Talking(), error);
    }
}

void TlsStream::Write(std::string_view data) {
    Impl& s = *impl_;
    if (s.closed || s.failed) {
        throw MailError(Named(s.host) + "との接続は閉じられています");
    }
    while (!data.empty()) {
        ERR_clear_error();
        std::size_t n = 0;
        const int rc =
            SSL_write_ex(s.ssl.get(), data.data(), std::min(data.size(), kWriteChunk), &n);
        if (rc == 1) {
            data.remove_prefix(n);
            s.Flush();
            continue;
        }
        const int error = SSL_get_error(s.ssl.get(), rc);
        if (error == SSL_ERROR_WANT_READ) {
            s.Flush();
            if (!s.Fill()) {
                s.failed = true;
                throw MailError(Then(s.Talking(), "サーバーが接続を閉じました"));
            }
            continue;
        }
        s.Fail(s.Talking(), error);
    }
}

void TlsStream::Close() {
    impl_->Close();
}

bool TlsStream::IsOpen() const {
    return !impl_->closed && impl_->tcp->IsOpen();
}

Readiness TlsStream::WaitReadable(int timeoutMs, int wakeFd) {
    Impl& s = *impl_;
    if (s.closed || s.failed || SSL_pending(s.ssl.get()) > 0 || BIO_ctrl_pending(s.wireIn) > 0) {
        return Readiness::Readable;
    }
    return s.tcp->WaitReadable(timeoutMs, wakeFd);
}

std::string TlsStream::Protocol() const {
    return SSL_get_version(impl_->ssl.get());
}

const CertificateInfo& TlsStream::Certificate() const {
    return impl_->certificate;
}

}  // namespace mail
