#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace core {

// No access token could be had: the token endpoint could not be reached or
// gave no token. The message never holds a token.
class TokenUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The provider no longer accepts the refresh token (revoked, expired, or the
// password was changed): only a new sign-in helps. The message says so in
// the provider's words.
class SignInNeeded : public TokenUnavailable {
public:
    using TokenUnavailable::TokenUnavailable;
};

// What the token endpoint handed out.
struct TokenGrant {
    std::string accessToken;
    std::string refreshToken;            // empty when the endpoint kept the old one
    std::optional<std::time_t> expires;  // nothing when it did not say
};

// The tokens of the signed-in account: the refresh token, kept with the
// passwords, and the access token of the moment, kept in memory only.
class TokenState {
public:
    using Refresh = std::function<TokenGrant(const std::string& refreshToken)>;

    // An access token is renewed when it has less than this left, so that
    // it does not run out during a check.
    static constexpr int kRenewBeforeSeconds = 120;

    [[nodiscard]] const std::string& RefreshToken() const { return refreshToken_; }
    // The refresh token read from where it is kept, or empty.
    void Restore(const std::string& refreshToken);
    // A sign-in succeeded.
    void Granted(const TokenGrant& grant);
    // Signed in, and the provider has not refused the refresh token since.
    [[nodiscard]] bool SignedIn() const { return !refreshToken_.empty() && refusal_.empty(); }
    // Forgets everything (another account or provider was chosen).
    void Clear();

    // A usable access token, renewed through `refresh` when needed. Once the
    // provider refused the refresh token, throws SignInNeeded at once, without
    // asking it again, until the next sign-in.
    [[nodiscard]] std::string AccessToken(const Refresh& refresh,
                                          std::time_t now = std::time(nullptr));
    // The server refused the access token: the next check renews it.
    void ForgetAccessToken();

private:
    std::string refreshToken_;
    std::string accessToken_;
    std::optional<std::time_t> expires_;
    std::string refusal_;
};

}  // namespace core
