/*
 * Turns a server certificate into the text shown to the user: subject and issuer names, validity
 * times, and a SHA-256 fingerprint of its DER encoding as colon-separated upper-case hex.
 * NormalizeFingerprint brings a typed fingerprint into that same form, so a pin and a certificate
 * can be compared as plain strings.
 */
#include "mail/TlsCertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>

#include "mail/TlsStream.h"

namespace mail {
namespace {

struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};

// Returns an empty string for a null name, or when no memory BIO could be made.
std::string NameText(const X509_NAME* name) {
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || name == nullptr) {
        return {};
    }
    // RFC 2253 order (CN first), UTF-8 kept as it is so that Japanese names
    // stay readable.
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    return len > 0 ? std::string(data, static_cast<std::size_t>(len)) : std::string();
}

std::string TimeText(const ASN1_TIME* time) {
    std::tm tm{};
    // ASN1_TIME_to_tm yields UTC, which is why the text is labelled UTC. An unreadable time gives
    // an empty string.
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) {
        return {};
    }
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return std::string(text, n);
}

}  // namespace

CertificateInfo DescribeCertificate(X509* cert) {
    CertificateInfo info;
    if (cert == nullptr) {
        return info;
    }
    info.subject = NameText(X509_get_subject_name(cert));
    info.issuer = NameText(X509_get_issuer_name(cert));
    info.notBefore = TimeText(X509_get0_notBefore(cert));
    info.notAfter = TimeText(X509_get0_notAfter(cert));
    // The first call with nullptr only measures the DER length. The second call writes into `der`
    // and advances `out`.
    const int len = i2d_X509(cert, nullptr);
    if (len > 0) {
        std::string der(static_cast<std::size_t>(len), '\0');
        auto* out = reinterpret_cast<unsigned char*>(der.data());
        i2d_X509(cert, &out);
        info.sha256 = CertificateFingerprint(der);
    }
    return info;
}

std::string CertificateFingerprint(std::string_view der) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(der.data(), der.size(), md, &len, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    // A 32-byte SHA-256 digest becomes 32 hex pairs joined by 31 colons, 95 characters in all.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        if (i > 0) {
            out += ':';
        }
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 0x0F];
    }
    return out;
}

std::optional<std::string> NormalizeFingerprint(std::string_view typed) {
    std::string digits;
    for (const char c : typed) {
        // Colons and spaces are dropped wherever they stand, so "A:B" counts the same as "AB".
        // Only the total of 64 digits matters.
        if (c == ':' || c == ' ') {
            continue;
        }
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            // Clearing bit 0x20 turns 'a' to 'f' into 'A' to 'F' and leaves upper case as it is.
            // So "ab cd …" becomes "AB:CD:…".
            digits += static_cast<char>(c & ~0x20);
        } else {
            return std::nullopt;
        }
    }
    // Any other length or character gives nothing, never a partial pin.
    if (digits.size() != 64) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (i > 0) {
            out += ':';
        }
        out += digits.substr(i, 2);
    }
    return out;
}

}  // namespace mail
