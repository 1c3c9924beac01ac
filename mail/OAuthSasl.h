#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mail/Secrets.h"

namespace mail {

// The two SASL mechanisms that carry an OAuth2 bearer token.
enum class OAuthMechanism {
    XOAuth2,      // Google's and Microsoft's mechanism, older than the RFC
    OAuthBearer,  // RFC 7628
};

// "XOAUTH2" or "OAUTHBEARER".
[[nodiscard]] std::string_view OAuthMechanismName(OAuthMechanism mechanism);

// Who signs in and where, for the client's first message.
struct OAuthLogin {
    std::string user;
    std::string token;
    std::string host;  // OAUTHBEARER only; left out when empty
    int port = 0;      // OAUTHBEARER only; left out when 0
};

// The mechanism for the list a server gave (upper case names, as the CAPA
// and EHLO readers give them), or XOAUTH2 when it lists neither.
// OAUTHBEARER comes first where both are listed: it is the standard one, its
// error exchange is defined (RFC 7628 3.2.2) and it names the host and port
// the token is meant for.
[[nodiscard]] OAuthMechanism ChooseOAuthMechanism(const std::vector<std::string>& listed);
// Whether the list holds a mechanism that carries a token.
[[nodiscard]] bool ListsOAuthMechanism(const std::vector<std::string>& listed);

// The client's first message before base64:
//   XOAUTH2:     "user=" user ^A "auth=Bearer " token ^A ^A
//   OAUTHBEARER: "n,a=" user "," ^A "host=" host ^A "port=" port ^A
//                "auth=Bearer " token ^A ^A   (RFC 7628 3.1; the user name
//                escaped as an RFC 5801 saslname)
[[nodiscard]] std::string OAuthInitialResponse(OAuthMechanism mechanism, const OAuthLogin& login);

// The client's answer, already base64, to the server's error challenge, so
// that the server can end the exchange with its failure reply: an empty line
// for XOAUTH2, a single ^A for OAUTHBEARER (RFC 7628 3.2.3).
[[nodiscard]] std::string OAuthErrorAnswer(OAuthMechanism mechanism);

// The server's error challenge (base64 JSON such as {"status":"401",...}) as
// text a user can read, or empty when it is not base64 of printable text.
[[nodiscard]] std::string DecodeOAuthChallenge(std::string_view base64);

// The token and every answer either mechanism builds from it, raw and
// base64, for hiding in error texts.
[[nodiscard]] Secrets OAuthSecrets(const OAuthLogin& login);

// True when `token` holds nothing that could break the exchange (a control
// character, a space or a byte outside ASCII: RFC 6750 b64token) and the user
// name holds no control character.
[[nodiscard]] bool IsUsableOAuthLogin(const OAuthLogin& login);

}  // namespace mail
