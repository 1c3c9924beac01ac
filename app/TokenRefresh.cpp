/*
 * Refreshes an access token. The token URL is first checked with TokenEndpointRefusal, then the
 * form from RefreshBody is posted with redirects not followed. A local event loop waits for the
 * reply, and GrantFromAnswer turns it into a grant or an exception.
 */
#include "app/TokenRefresh.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

#include "app/TokenEndpoint.h"

namespace {

QByteArray RefreshBody(const OAuthClient& client, const QString& refreshToken) {
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    // Each value is percent-encoded before it joins the form, so a '&', '=' or '+' inside a token
    // or secret stays part of its value instead of splitting or changing the fields.
    form.addQueryItem(QStringLiteral("refresh_token"),
                      QString::fromLatin1(QUrl::toPercentEncoding(refreshToken)));
    form.addQueryItem(QStringLiteral("client_id"),
                      QString::fromLatin1(QUrl::toPercentEncoding(client.clientId)));
    // A client without a secret sends only its id.
    if (!client.clientSecret.isEmpty()) {
        form.addQueryItem(QStringLiteral("client_secret"),
                          QString::fromLatin1(QUrl::toPercentEncoding(client.clientSecret)));
    }
    return form.toString(QUrl::FullyEncoded).toLatin1();
}

}  // namespace

OAuthGrant RefreshAccessToken(const OAuthClient& client, const QString& refreshToken,
                              int timeoutMs) {
    const QUrl url(QString::fromStdString(client.endpoints.tokenUrl));
    if (const QString refusal = TokenEndpointRefusal(url); !refusal.isEmpty()) {
        throw TokenUnavailable(TokenFailureText(TokenRequest::Refresh, refusal).toStdString());
    }
    QNetworkAccessManager network;
    // A redirect would carry the refresh token on to where it points,
    // without the check above.
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timeoutMs);
    // The reply is declared after the manager, so it is deleted first, while its manager still
    // exists.
    std::unique_ptr<QNetworkReply> reply(network.post(request, RefreshBody(client, refreshToken)));
    // The check waits for the answer; the window keeps painting meanwhile
    // but takes no clicks that could start something else.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The refresh token and the client secret are passed so that no failure message can quote
    // them.
    return GrantFromAnswer(TokenAnswer::Of(*reply), TokenRequest::Refresh,
                           {refreshToken, client.clientSecret});
}
