#pragma once

#include <chrono>
#include <string>

namespace mailtest {

// Tokens as the token endpoint gives them, or its refusal.
struct OAuthTokens {
    int status = 0;  // the HTTP status: 200, or 400 for a refusal
    std::string accessToken;
    std::string refreshToken;
    long expiresIn = 0;
    std::string error;  // the refusal's "error", e.g. "invalid_grant"
};

// How the token endpoint answers a user (oauth_server.py, /admin/answer).
enum class TokenAnswer {
    Json,       // as a provider does
    Truncated,  // 200 application/json cut off after the refresh token
    Html,       // an HTML error page with the status given
    Refuse,     // 400 invalid_grant
    Redirect,   // 307 to the location given
};

// The fixture's OAuth2 authorization server (oauth_server.py) on
// 127.0.0.1:port, seen from a test: its endpoints for a client under test,
// the browser's part of a sign-in, and the administration a test needs
// (tokens without a browser, revocation). Dovecot and the SMTP catcher ask
// the same server whether a token is good.
class OAuthServer {
public:
    explicit OAuthServer(int port) : port_(port) {}

    [[nodiscard]] int Port() const { return port_; }
    [[nodiscard]] std::string AuthorizationEndpoint() const;  // "http://127.0.0.1:P/authorize"
    [[nodiscard]] std::string TokenEndpoint() const;          // "http://127.0.0.1:P/token"

    // The authorization URL of a code flow with PKCE S256 for `user`
    // (login_hint picks the account, since the server approves at once).
    [[nodiscard]] std::string AuthorizationUrl(const std::string& user,
                                               const std::string& redirectUri,
                                               const std::string& state,
                                               const std::string& codeVerifier) const;
    // Plays the browser: opens `url` (on this server) and gives the Location
    // it redirects to. Throws std::runtime_error when it does not redirect.
    [[nodiscard]] std::string FollowAuthorization(const std::string& url) const;
    // The token endpoint with grant_type=authorization_code.
    [[nodiscard]] OAuthTokens RedeemCode(const std::string& code, const std::string& redirectUri,
                                         const std::string& codeVerifier) const;
    // The token endpoint with grant_type=refresh_token.
    [[nodiscard]] OAuthTokens Refresh(const std::string& refreshToken) const;

    // Tokens for `user` without the browser; an expiry of 0 gives an access
    // token that is expired at once.
    [[nodiscard]] OAuthTokens Issue(const std::string& user,
                                    std::chrono::seconds expiresIn = std::chrono::hours(1)) const;
    // The lifetime of the access tokens that the token endpoint gives `user`
    // from now on (a sign-in or a refresh); 0 makes them expired at once.
    void SetTokenLifetime(const std::string& user, std::chrono::seconds lifetime) const;
    // How the token endpoint answers `user` from now on, at a sign-in and a
    // refresh; `status` is that of an HTML page, `location` where a
    // redirect points. The tokens are issued, and held in a broken answer,
    // whatever the answer.
    void SetTokenAnswer(const std::string& user, TokenAnswer answer, int status = 502,
                        const std::string& location = {}) const;
    // The tokens of the last answer the token endpoint gave `user`, broken
    // or not (empty before the first).
    [[nodiscard]] OAuthTokens LastSent(const std::string& user) const;
    // Revokes a refresh token (with every access token it gave) or one
    // access token; false when the server does not know it.
    bool Revoke(const std::string& token) const;
    // What the introspection endpoint says of an access token.
    [[nodiscard]] bool IsActive(const std::string& accessToken) const;

private:
    [[nodiscard]] OAuthTokens Tokens(const std::string& path, const std::string& form) const;

    int port_;
};

// RFC 7636 S256: base64url (no padding) of the SHA-256 of the verifier.
[[nodiscard]] std::string PkceChallenge(const std::string& codeVerifier);

}  // namespace mailtest
