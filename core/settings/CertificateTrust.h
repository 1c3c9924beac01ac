#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {
class ProfileFile;
}

// Server certificates the user chose to trust although they could not be
// verified: section CERTIFICATES of the settings file, one key per server
// ("host:port", the host in lower case) whose value is the certificate's
// SHA-256 fingerprint ("AA:BB:..."). A trusted certificate is pinned: for
// that server it is the only one accepted from then on, so a changed one is
// asked about again, never taken silently.
inline constexpr std::string_view kCertificateSection = "CERTIFICATES";

// The key of a server. Bytes a key line cannot hold ("=", ";", "[", "]",
// "%", blanks, control and non-ASCII bytes) are written as %XX.
[[nodiscard]] std::string CertificateKey(std::string_view host, int port);

// The fingerprint trusted for the server, or nothing.
[[nodiscard]] std::optional<std::string> TrustedFingerprint(const core::ProfileFile& profile,
                                                            std::string_view host, int port);

// Trusts `fingerprint` for the server, replacing what was trusted before.
void TrustFingerprint(core::ProfileFile& profile, std::string_view host, int port,
                      std::string_view fingerprint);
