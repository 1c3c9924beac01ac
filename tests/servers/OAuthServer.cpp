/*
 * Drives the test OAuth2 server over loopback HTTP, where each call opens its own connection
 * through HttpRequest. AuthorizationUrl builds a sign-in URL with a PKCE S256 challenge;
 * FollowAuthorization fetches it and returns the redirect. The code in that redirect goes to
 * RedeemCode together with the same redirect URI and code verifier, and Refresh later trades a
 * refresh token. The admin endpoints issue and revoke tokens, set lifetimes and scripted token
 * answers per user, and report what was last sent. Tokens turns every JSON token answer into
 * OAuthTokens.
 */
#include "tests/servers/OAuthServer.h"

#include <openssl/sha.h>

#include <stdexcept>

#include "tests/servers/HttpRequest.h"

namespace mailtest {
namespace {

const std::string kLoopback = "http://127.0.0.1:";

// Base64url without '=' padding: a 32-byte digest is 10 full groups plus 2 bytes, giving 40 + 3 =
// 43 characters.
std::string Base64Url(const unsigned char* bytes, std::size_t size) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        // The bytes are promoted to int before shifting and packed into 24 bits, and each 6-bit
        // slice indexes the alphabet.
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
                kAlphabet[v & 63]};
    }
    // One leftover byte gives 2 characters and two give 3, with no padding.
    if (size - i == 1) {
        const unsigned v = bytes[i] << 16;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63]};
    } else if (size - i == 2) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63]};
    }
    return out;
}

}  // namespace

std::string OAuthServer::AuthorizationEndpoint() const {
    return kLoopback + std::to_string(port_) + "/authorize";
}

std::string OAuthServer::TokenEndpoint() const {
    return kLoopback + std::to_string(port_) + "/token";
}

std::string OAuthServer::AuthorizationUrl(const std::string& user, const std::string& redirectUri,
                                          const std::string& state,
                                          const std::string& codeVerifier) const {
    return AuthorizationEndpoint() + "?" +
           FormEncode({{"response_type", "code"},
                       {"client_id", "vestrel-test"},
                       {"redirect_uri", redirectUri},
                       {"scope", "mail offline_access"},
                       {"state", state},
                       {"code_challenge", PkceChallenge(codeVerifier)},
                       {"code_challenge_method", "S256"},
                       {"login_hint", user}});
}

std::string OAuthServer::FollowAuthorization(const std::string& url) const {
    // Only URLs on this server's port are fetched, so HttpGet is never sent elsewhere.
    if (!url.starts_with(kLoopback + std::to_string(port_) + "/")) {
        throw std::runtime_error("not a URL of the test's OAuth2 server: " + url);
    }
    const HttpReply reply = HttpGet(url);
    // Exactly 302 with a Location counts; the redirect target is returned without being followed.
    if (reply.status != 302 || reply.location.empty()) {
        throw std::runtime_error("the authorization endpoint did not redirect (" +
                                 std::to_string(reply.status) + "): " + reply.body);
    }
    return reply.location;
}

// HTTP error statuses do not throw; callers read `status` and `error`. Missing fields stay empty
// and expiresIn stays 0, while stol throws on a non-numeric expires_in.
OAuthTokens OAuthServer::Tokens(const std::string& path, const std::string& form) const {
    const HttpReply reply = HttpRequest(port_, "POST", path, form);
    OAuthTokens tokens;
    tokens.status = reply.status;
    tokens.accessToken = JsonField(reply.body, "access_token");
    tokens.refreshToken = JsonField(reply.body, "refresh_token");
    const std::string expiresIn = JsonField(reply.body, "expires_in");
    tokens.expiresIn = expiresIn.empty() ? 0 : std::stol(expiresIn);
    tokens.error = JsonField(reply.body, "error");
    return tokens;
}

OAuthTokens OAuthServer::RedeemCode(const std::string& code, const std::string& redirectUri,
                                    const std::string& codeVerifier) const {
    return Tokens("/token", FormEncode({{"grant_type", "authorization_code"},
                                        {"code", code},
                                        {"redirect_uri", redirectUri},
                                        {"client_id", "vestrel-test"},
                                        {"code_verifier", codeVerifier}}));
}

OAuthTokens OAuthServer::Refresh(const std::string& refreshToken) const {
    return Tokens("/token", FormEncode({{"grant_type", "refresh_token"},
                                        {"refresh_token", refreshToken},
                                        {"client_id", "vestrel-test"}}));
}

OAuthTokens OAuthServer::Issue(const std::string& user, std::chrono::seconds expiresIn) const {
    // Issues tokens for the user without a sign-in; the lifetime is sent as whole seconds in
    // decimal.
    return Tokens("/admin/issue", FormEncode({{"username", user},
                                              {"expires_in", std::to_string(expiresIn.count())}}));
}

void OAuthServer::SetTokenLifetime(const std::string& user, std::chrono::seconds lifetime) const {
    const HttpReply reply = HttpRequest(
        port_, "POST", "/admin/lifetime",
        FormEncode({{"username", user}, {"expires_in", std::to_string(lifetime.count())}}));
    if (reply.status != 200) {
        throw std::runtime_error("the OAuth2 server did not take the lifetime: " + reply.body);
    }
}

void OAuthServer::SetTokenAnswer(const std::string& user, TokenAnswer answer, int status,
                                 const std::string& location) const {
    // Indexed by the TokenAnswer value, so the order of these modes follows that enum's
    // enumerators.
    static constexpr const char* kModes[] = {"json", "truncated", "html", "refuse", "redirect"};
    const HttpReply reply = HttpRequest(port_, "POST", "/admin/answer",
                                        FormEncode({{"username", user},
                                                    {"mode", kModes[static_cast<int>(answer)]},
                                                    {"status", std::to_string(status)},
                                                    {"location", location}}));
    if (reply.status != 200) {
        throw std::runtime_error("the OAuth2 server did not take the answer: " + reply.body);
    }
}

OAuthTokens OAuthServer::LastSent(const std::string& user) const {
    return Tokens("/admin/sent", FormEncode({{"username", user}}));
}

bool OAuthServer::Revoke(const std::string& token) const {
    const HttpReply reply =
        HttpRequest(port_, "POST", "/admin/revoke", FormEncode({{"token", token}}));
    // Only a field "revoked" whose text is true counts; any other answer, including an error
    // status, gives false.
    return JsonField(reply.body, "revoked") == "true";
}

bool OAuthServer::IsActive(const std::string& accessToken) const {
    const HttpReply reply =
        HttpRequest(port_, "POST", "/introspect", FormEncode({{"token", accessToken}}));
    return JsonField(reply.body, "active") == "true";
}

std::string PkceChallenge(const std::string& codeVerifier) {
    // The S256 challenge is the SHA-256 of the verifier's bytes, written as 43 base64url
    // characters.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(codeVerifier.data()), codeVerifier.size(),
           digest);
    return Base64Url(digest, sizeof digest);
}

}  // namespace mailtest
