/*
 * Builds the settings key for a server and reads or writes the pinned fingerprint under that key
 * in the certificate section. Both TrustedFingerprint and TrustFingerprint go through
 * CertificateKey, so the same host, in any case, always reaches the same line.
 */
#include "core/settings/CertificateTrust.h"

#include "core/files/ProfileFile.h"
#include "jtext/ascii.h"

namespace {

bool KeepsAsIs(unsigned char c) {
    constexpr std::string_view kEscaped = "=;[]%";
    return c > 0x20 && c < 0x7F && kEscaped.find(char(c)) == std::string_view::npos;
}

}  // namespace

std::string CertificateKey(std::string_view host, int port) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string key;
    // Lowering comes before escaping, so hosts that differ only in ASCII case share a key. For
    // host "a b" and port 993, the space (0x20) is not above 0x20, so it becomes '%', kHex[2] and
    // kHex[0], giving "a%20b:993".
    for (const char c : jtext::AsciiLower(host)) {
        const auto byte = static_cast<unsigned char>(c);
        if (KeepsAsIs(byte)) {
            key += c;
        } else {
            key += '%';
            key += kHex[byte >> 4];
            key += kHex[byte & 0x0F];
        }
    }
    return key + ':' + std::to_string(port);
}

std::optional<std::string> TrustedFingerprint(const core::ProfileFile& profile,
                                              std::string_view host, int port) {
    // A missing key and an empty value both come back as "", so both mean no trusted fingerprint.
    std::string value = profile.ReadString(kCertificateSection, CertificateKey(host, port), "");
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

void TrustFingerprint(core::ProfileFile& profile, std::string_view host, int port,
                      std::string_view fingerprint) {
    profile.WriteString(kCertificateSection, CertificateKey(host, port), fingerprint);
}
