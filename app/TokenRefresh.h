#pragma once

#include <QString>

#include "app/OAuthClient.h"

// A fresh access token for a refresh token, from the provider's token
// endpoint (RFC 6749 6), waited for with the window's events going on.
// Throws SignInNeeded when the provider refuses the refresh token
// (invalid_grant and the like) and TokenUnavailable when it cannot be
// asked (an endpoint that TokenEndpointRefusal refuses, before anything is
// sent; no network, a time-out, an answer that is no token). The messages
// are GrantFromAnswer's; none holds a token.
[[nodiscard]] OAuthGrant RefreshAccessToken(const OAuthClient& client, const QString& refreshToken,
                                            int timeoutMs = 30'000);
