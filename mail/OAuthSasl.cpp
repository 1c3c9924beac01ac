/*
 * Builds the client side of the XOAUTH2 and OAUTHBEARER SASL exchanges. It picks the mechanism
 * from a server's list, composes the first message, answers an error challenge and turns that
 * challenge into readable text. OAuthSecrets rebuilds both first messages so that any form of the
 * token that may show up in an error text can be hidden. IsUsableOAuthLogin screens the token and
 * the user name for bytes that would break these messages.
 */
#include "mail/OAuthSasl.h"

#include <algorithm>

#include "jtext/jconvert.h"
#include "mail/TransferDecoding.h"

namespace mail {
namespace {

// The ^A the header's message layouts put between fields.
constexpr char kSeparator = '\x01';

bool Lists(const std::vector<std::string>& listed, std::string_view name) {
    return std::find(listed.begin(), listed.end(), name) != listed.end();
}

// RFC 5801 saslname: ',' and '=' would end or confuse the gs2 header.
std::string SaslName(std::string_view user) {
    // For example, "a,b=c" becomes "a=2Cb=3Dc".
    std::string out;
    for (const char c : user) {
        if (c == ',') {
            out += "=2C";
        } else if (c == '=') {
            out += "=3D";
        } else {
            out += c;
        }
    }
    return out;
}

bool IsTokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
}

// RFC 6750 b64token: 1*( ALPHA / DIGIT / "-" / "." / "_" / "~" / "+" / "/" ) *"="
bool IsBearerToken(std::string_view token) {
    // Trailing '=' padding is set aside before the check. An empty token, or one of only '=', has
    // nothing left and fails. "abc==" passes, but "a=b" fails because '=' inside the body is not a
    // token character.
    const auto padding = token.find_last_not_of('=');
    if (padding == std::string_view::npos) {
        return false;
    }
    const std::string_view body = token.substr(0, padding + 1);
    return std::all_of(body.begin(), body.end(), IsTokenCharacter);
}

// A challenge longer than this is not an error report worth showing.
constexpr std::size_t kMaxShownChallenge = 512;

}  // namespace

std::string_view OAuthMechanismName(OAuthMechanism mechanism) {
    return mechanism == OAuthMechanism::OAuthBearer ? "OAUTHBEARER" : "XOAUTH2";
}

OAuthMechanism ChooseOAuthMechanism(const std::vector<std::string>& listed) {
    return Lists(listed, "OAUTHBEARER") ? OAuthMechanism::OAuthBearer : OAuthMechanism::XOAuth2;
}

bool ListsOAuthMechanism(const std::vector<std::string>& listed) {
    return Lists(listed, "OAUTHBEARER") || Lists(listed, "XOAUTH2");
}

std::string OAuthInitialResponse(OAuthMechanism mechanism, const OAuthLogin& login) {
    // Both mechanisms end with this same bearer field and two separators.
    const std::string bearer = "auth=Bearer " + login.token + kSeparator + kSeparator;
    if (mechanism == OAuthMechanism::XOAuth2) {
        return "user=" + login.user + kSeparator + bearer;
    }
    // The gs2 header with the escaped user name; host and port follow only when set.
    std::string out = "n,a=" + SaslName(login.user) + "," + kSeparator;
    if (!login.host.empty()) {
        out += "host=" + login.host + kSeparator;
    }
    if (login.port > 0) {
        out += "port=" + std::to_string(login.port) + kSeparator;
    }
    return out + bearer;
}

std::string OAuthErrorAnswer(OAuthMechanism mechanism) {
    return mechanism == OAuthMechanism::OAuthBearer ? "AQ==" : "";
}

std::string DecodeOAuthChallenge(std::string_view base64) {
    // A failed strict decode, an empty or oversized result, or any byte outside printable ASCII
    // gives an empty string, meaning there is nothing to show.
    const auto decoded = DecodeBase64Strict(base64);
    if (!decoded || decoded->empty() || decoded->size() > kMaxShownChallenge ||
        !std::all_of(decoded->begin(), decoded->end(),
                     [](char c) { return c >= ' ' && c <= '~'; })) {
        return {};
    }
    return *decoded;
}

Secrets OAuthSecrets(const OAuthLogin& login) {
    Secrets secrets;
    secrets.Add(login.token);
    // Both mechanisms are covered whichever one was chosen, each as raw text and as base64.
    for (const auto mechanism : {OAuthMechanism::XOAuth2, OAuthMechanism::OAuthBearer}) {
        const std::string response = OAuthInitialResponse(mechanism, login);
        secrets.Add(response);
        secrets.Add(jtext::Base64Encode(response));
    }
    return secrets;
}

bool IsUsableOAuthLogin(const OAuthLogin& login) {
    // Only bytes below space and DEL are rejected in the user name; the unsigned cast lets bytes
    // above 0x7F through.
    return IsBearerToken(login.token) &&
           std::none_of(login.user.begin(), login.user.end(),
                        [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7f; });
}

}  // namespace mail
