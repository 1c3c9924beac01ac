#pragma once

#include <string>
#include <string_view>

namespace mail {

// True for a host that names this machine without leaving it: "localhost",
// an address in 127.0.0.0/8, ::1 (with or without brackets) or ::ffff:127.x.
// A password may go to such a host over a plain connection, since it never
// crosses a network.
[[nodiscard]] bool IsLoopbackHost(std::string_view host);

// The CRAM-MD5 answer before base64 (RFC 2195): the user name, a space and
// the HMAC-MD5 of the challenge keyed with the password, in lower-case hex.
[[nodiscard]] std::string CramMd5Response(std::string_view user, std::string_view password,
                                          std::string_view challenge);

}  // namespace mail
