#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// What a POP3 server says it can do in its reply to CAPA (RFC 2449).
struct Pop3Capabilities {
    bool stls = false;  // STLS (RFC 2595): TLS after a plain greeting
    // The mechanisms of the SASL line (RFC 5034), upper case, in the
    // server's order, each once.
    std::vector<std::string> saslMechanisms;
    bool user = false;
    bool uidl = false;
    bool top = false;
    bool pipelining = false;
    // LOGIN-DELAY in seconds; nothing when not listed or unreadable.
    std::optional<long> loginDelay;

    [[nodiscard]] bool HasSasl(std::string_view mechanism) const;
};

// Reads the content of a positive CAPA reply: the lines between "+OK" and
// the "." line, dot-stuffing removed, each ended by CR LF or LF. Keywords
// are case-insensitive; anything unknown or malformed is ignored, so that any
// input gives an answer.
[[nodiscard]] Pop3Capabilities ParseCapaReply(std::string_view content);

}  // namespace mail
