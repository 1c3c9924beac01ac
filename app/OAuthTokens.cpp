/*
 * Keeps the refresh token, the current access token with its expiry, and a remembered refusal.
 * AccessToken returns the cached token while it is fresh, and otherwise renews it through the
 * given callback. A SignInNeeded from that callback is stored in refusal_ and thrown again on
 * every later call, until Granted, Restore or Clear empties refusal_.
 */
#include "app/OAuthTokens.h"

void OAuthTokens::Restore(const QString& refreshToken) {
    Clear();
    refreshToken_ = refreshToken;
}

void OAuthTokens::Granted(const OAuthGrant& grant) {
    refusal_.clear();
    // A sign-in answer without a refresh token keeps the old one.
    if (!grant.refreshToken.isEmpty()) {
        refreshToken_ = grant.refreshToken;
    }
    accessToken_ = grant.accessToken;
    expiresAt_ = grant.expiresAt;
}

void OAuthTokens::Clear() {
    refreshToken_.clear();
    accessToken_.clear();
    expiresAt_ = {};
    refusal_.clear();
}

QString OAuthTokens::AccessToken(const OAuthClient& client, const Refresh& refresh,
                                 const QDateTime& now) {
    if (!refusal_.isEmpty()) {
        throw SignInNeeded(refusal_.toStdString());
    }
    if (refreshToken_.isEmpty()) {
        throw SignInNeeded("OAuth2でサインインしていません");
    }
    // A token without a known lifetime is used until a server refuses it.
    const bool fresh = !accessToken_.isEmpty() &&
                       (!expiresAt_.isValid() || now.secsTo(expiresAt_) > kRenewBeforeSeconds);
    if (fresh) {
        return accessToken_;
    }
    try {
        const OAuthGrant grant = refresh(client, refreshToken_);
        accessToken_ = grant.accessToken;
        expiresAt_ = grant.expiresAt;
        // Providers that rotate refresh tokens send a new one each time.
        if (!grant.refreshToken.isEmpty()) {
            refreshToken_ = grant.refreshToken;
        }
    } catch (const SignInNeeded& refused) {
        // Other exceptions, TokenUnavailable among them, pass through without setting refusal_, so
        // the next call asks the provider again.
        accessToken_.clear();
        refusal_ = QString::fromStdString(refused.what());
        throw;
    }
    return accessToken_;
}

void OAuthTokens::ForgetAccessToken() {
    accessToken_.clear();
    expiresAt_ = {};
}
