#include "app/TokenRefresh.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

QByteArray RefreshBody(const OAuthClient& client, const QString& refreshToken) {
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"),
                      QString::fromLatin1(QUrl::toPercentEncoding(refreshToken)));
    form.addQueryItem(QStringLiteral("client_id"),
                      QString::fromLatin1(QUrl::toPercentEncoding(client.clientId)));
    if (!client.clientSecret.isEmpty()) {
        form.addQueryItem(QStringLiteral("client_secret"),
                          QString::fromLatin1(QUrl::toPercentEncoding(client.clientSecret)));
    }
    return form.toString(QUrl::FullyEncoded).toLatin1();
}

// The provider's reason from an error answer (RFC 6749 5.2), kept short.
QString ProviderReason(const QJsonObject& answer, int status) {
    QString reason = answer.value(QStringLiteral("error")).toString();
    const QString description = answer.value(QStringLiteral("error_description")).toString();
    if (!description.isEmpty()) {
        reason += QStringLiteral(": ") + description.left(300);
    }
    return reason.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : reason;
}

OAuthGrant GrantFrom(const QJsonObject& answer) {
    OAuthGrant grant;
    grant.accessToken = answer.value(QStringLiteral("access_token")).toString();
    grant.refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
    const int seconds = answer.value(QStringLiteral("expires_in")).toInt(-1);
    if (seconds >= 0) {
        grant.expiresAt = QDateTime::currentDateTimeUtc().addSecs(seconds);
    }
    if (grant.accessToken.isEmpty()) {
        throw TokenUnavailable("The token endpoint answered without an access token");
    }
    return grant;
}

}  // namespace

OAuthGrant RefreshAccessToken(const OAuthClient& client, const QString& refreshToken,
                              int timeoutMs) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(client.endpoints.tokenUrl)));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply> reply(network.post(request, RefreshBody(client, refreshToken)));
    // The check waits for the answer; the window keeps painting meanwhile
    // but takes no clicks that could start something else.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // 400 and 401 are the provider's refusal of the grant or of the client;
    // anything else (no answer, a server error) may pass by itself.
    if (status == 400 || status == 401) {
        throw SignInNeeded("OAuth2 refresh refused: " +
                           ProviderReason(answer, status).toStdString());
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw TokenUnavailable("OAuth2 token endpoint: " + reply->errorString().toStdString());
    }
    return GrantFrom(answer);
}
