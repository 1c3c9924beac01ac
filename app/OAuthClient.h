#pragma once

#include <QDateTime>
#include <QString>

#include <stdexcept>

#include "core/settings/OAuthProviders.h"

// The client the user registered with the provider, and where the provider
// signs in and hands out tokens.
struct OAuthClient {
    OAuthEndpoints endpoints;
    QString clientId;
    QString clientSecret;  // empty for clients without one
    // "name=value&..." added to the authorization request.
    QString extraAuthorizationParameters;
};

// What the token endpoint handed out.
struct OAuthGrant {
    QString accessToken;
    QString refreshToken;  // empty when the endpoint kept the old one
    QDateTime expiresAt;   // invalid when it did not say
};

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
