#pragma once

#include <string>

#include "mail/OAuthSasl.h"

namespace mail {

class LineConnection;

// How an AUTH exchange with a token ended.
struct Pop3OAuthOutcome {
    std::string reply;        // the server's last line: "+OK ..." or "-ERR ..."
    bool challenged = false;  // the server sent an error challenge first
    std::string challenge;    // that challenge decoded, when it was readable text
};

// AUTH with an OAuth2 mechanism (RFC 5034) on a logged-out connection.
// `answer` is the initial response, base64. It goes on the AUTH line when
// the line stays within the 255 octets RFC 5034 allows, otherwise after the
// server's empty challenge (access tokens of several hundred bytes are
// common). A server that asks with an empty challenge although it got the
// answer gets it once more. A challenge with content is the server's error
// report: the client answers it as the mechanism says so that the server
// can send its -ERR. Throws MailError only when the connection fails or the
// server sends a line that is neither a reply nor a challenge.
[[nodiscard]] Pop3OAuthOutcome RunPop3OAuth(LineConnection& connection, OAuthMechanism mechanism,
                                            const std::string& answer);

// Whether a failed AUTH says that the token was refused, rather than that
// the server is busy or cannot sign anybody in now: the RFC 3206 codes
// [SYS/TEMP], [SYS/PERM], [IN-USE] and the RFC 2449 [LOGIN-DELAY] say the
// latter. A reply without such a code counts as a refusal when the server
// sent an error challenge or listed the mechanism; otherwise the mechanism
// may simply be unknown to it.
[[nodiscard]] bool Pop3RefusedToken(const Pop3OAuthOutcome& outcome, bool mechanismListed);

}  // namespace mail
