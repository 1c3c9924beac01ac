#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// What a server says it can do in its reply to EHLO.
struct SmtpCapabilities {
    // The mechanisms of the AUTH line (and of the old "AUTH=" form), upper
    // case, in the server's order, each once.
    std::vector<std::string> authMechanisms;
    bool startTls = false;
    bool size = false;
    std::uint64_t sizeLimit = 0;  // the number after SIZE; 0 when none or unreadable
};

// Reads the lines of a 250 reply to EHLO, each with its "250-" or "250 "
// prefix. The first line names the server and is no capability. Keywords are
// case-insensitive; anything unknown or malformed is ignored, so that any
// input gives an answer.
[[nodiscard]] SmtpCapabilities ParseEhloReply(const std::vector<std::string>& lines);

enum class SmtpAuthMechanism { CramMd5, Plain, Login };

// "CRAM-MD5", "PLAIN" or "LOGIN".
[[nodiscard]] std::string_view MechanismName(SmtpAuthMechanism mechanism);

// The mechanism to use among those we speak, or nothing when the server lists
// none of them. On a connection without TLS CRAM-MD5 comes first: it keeps
// the password itself off the wire, and a listener only sees a keyed hash of
// a one-time challenge. Inside TLS the listener sees nothing either way, so
// PLAIN comes first there: it works whatever way the server stores
// passwords, while CRAM-MD5 needs the server to hold the password itself, and
// servers that list it still refuse it for accounts stored hashed. PLAIN
// (RFC 4616, one round trip) goes before LOGIN (a never standardised draft)
// in both cases.
[[nodiscard]] std::optional<SmtpAuthMechanism> ChooseAuthMechanism(
    const SmtpCapabilities& capabilities, bool secured);

}  // namespace mail
