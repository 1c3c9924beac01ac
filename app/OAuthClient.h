#pragma once

#include <QDateTime>
#include <QString>

#include <stdexcept>

#include "core/secrets/TokenState.h"
#include "core/settings/MailSettings.h"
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

// The token errors and grants of the check, in their own words.
using TokenUnavailable = core::TokenUnavailable;
using SignInNeeded = core::SignInNeeded;

// A grant as the watch keeps it.
[[nodiscard]] inline core::TokenGrant ToTokenGrant(const OAuthGrant& grant) {
    core::TokenGrant kept{grant.accessToken.toStdString(), grant.refreshToken.toStdString(), {}};
    if (grant.expiresAt.isValid()) {
        kept.expires = grant.expiresAt.toSecsSinceEpoch();
    }
    return kept;
}

// The client a mailbox's settings name; its secret is kept with the
// passwords.
[[nodiscard]] inline OAuthClient OAuthClientOf(const MailSettings& settings) {
    OAuthClient client;
    client.endpoints = settings.oauthCustom;
    client.clientId = QString::fromStdString(settings.oauthClientId);
    client.clientSecret = QString::fromStdString(settings.oauthClientSecret);
    return client;
}
