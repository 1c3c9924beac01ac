#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

#include "app/OAuthClient.h"

// The tokens of the signed-in account: the refresh token, kept with the
// passwords, and the access token of the moment, kept in memory only.
class OAuthTokens {
public:
    using Refresh = std::function<OAuthGrant(const OAuthClient&, const QString& refreshToken)>;

    // An access token is renewed when it has less than this left, so that
    // it does not run out during a check.
    static constexpr int kRenewBeforeSeconds = 120;

    [[nodiscard]] const QString& RefreshToken() const { return refreshToken_; }
    // The refresh token read from where it is kept, or empty.
    void Restore(const QString& refreshToken);
    // A sign-in succeeded.
    void Granted(const OAuthGrant& grant);
    // Signed in, and the provider has not refused the refresh token since.
    [[nodiscard]] bool SignedIn() const { return !refreshToken_.isEmpty() && refusal_.isEmpty(); }
    // Forgets everything (another account or provider was chosen).
    void Clear();

    // A usable access token, renewed through `refresh` when needed. Once the
    // provider refused the refresh token, throws SignInNeeded at once, without
    // asking it again, until the next sign-in.
    [[nodiscard]] QString AccessToken(const OAuthClient& client, const Refresh& refresh,
                                      const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The server refused the access token: the next check renews it.
    void ForgetAccessToken();

private:
    QString refreshToken_;
    QString accessToken_;
    QDateTime expiresAt_;
    QString refusal_;
};
