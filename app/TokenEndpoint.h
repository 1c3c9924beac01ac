#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/OAuthClient.h"

// What the token endpoint is asked for; the words of a failure name it.
enum class TokenRequest {
    SignIn,   // the authorization code for tokens (RFC 6749 4.1.3)
    Refresh,  // the refresh token for an access token (RFC 6749 6)
};

// Why a code, a refresh token or a client secret may not be sent to `url`,
// for the user; empty when they may: over https, or over http to this
// machine (127.0.0.0/8, ::1, localhost), where nothing crosses a network.
[[nodiscard]] QString TokenEndpointRefusal(const QUrl& url);

// The token endpoint's answer as it came.
struct TokenAnswer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;  // Qt's words for `error`
    int status = 0;     // the HTTP status; 0 when no HTTP answer came
    QString reasonPhrase;
    QByteArray contentType;
    QByteArray body;

    [[nodiscard]] static TokenAnswer Of(QNetworkReply& reply);
};

// The grant in an answer (RFC 6749 5.1; JSON, or a form as some providers
// answer). Throws SignInNeeded when the provider refused a refresh (HTTP 400
// or 401, RFC 6749 5.2) and TokenUnavailable for every other answer that
// holds no grant: none at all, another error status, a broken or cut-off
// answer, one without an access token. The message says so in Japanese and
// quotes the server's own words where there are any (its error and
// description, an HTML page's title, the status line's phrase); it holds
// nothing of a broken answer's body and none of `secrets`, the values the
// request carried.
[[nodiscard]] OAuthGrant GrantFromAnswer(const TokenAnswer& answer, TokenRequest request,
                                         const QStringList& secrets);

// The sentence a failure of `request` begins with.
[[nodiscard]] QString TokenFailureText(TokenRequest request, const QString& why);
