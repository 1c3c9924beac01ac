/*
 * Turns the client kept by the settings page into the one that sign-in and renewals use, and
 * answers two questions about it. EffectiveClient lays a preset's endpoints and extra parameters
 * over the client. WithLoginHint adds the user to those parameters. TokenEndpointProblem checks
 * the token URL, and ProviderName gives the keyring key.
 */
#include "app/OAuthClientChoice.h"

#include <QUrl>
#include <QUrlQuery>

#include "app/TokenEndpoint.h"

namespace oauth_choice {

OAuthClient EffectiveClient(OAuthClient client, AuthMethod method) {
    if (const auto preset = PresetFor(method)) {
        client.endpoints = preset->endpoints;
        client.extraAuthorizationParameters =
            QString::fromLatin1(preset->extraAuthorizationParameters.data(),
                                qsizetype(preset->extraAuthorizationParameters.size()));
        if (client.clientId.isEmpty()) {
            client.clientId =
                QString::fromLatin1(preset->clientId.data(), qsizetype(preset->clientId.size()));
        }
    }
    return client;
}

OAuthClient WithLoginHint(OAuthClient client, const QString& user) {
    // Any parameters already present are kept and login_hint is added after them. An empty user
    // adds nothing, but the string is still written back fully encoded.
    QUrlQuery extra(client.extraAuthorizationParameters);
    if (!user.isEmpty()) {
        extra.addQueryItem(QStringLiteral("login_hint"),
                           QString::fromLatin1(QUrl::toPercentEncoding(user)));
    }
    client.extraAuthorizationParameters = extra.toString(QUrl::FullyEncoded);
    return client;
}

std::string TokenEndpointProblem(const OAuthClient& effective, AuthMethod method) {
    // Password sign-in is not checked. A client with no token URL gives no problem here either.
    if (method == AuthMethod::Password) {
        return {};
    }
    const QUrl url(QString::fromStdString(effective.endpoints.tokenUrl));
    return url.isEmpty() ? std::string() : TokenEndpointRefusal(url).toStdString();
}

std::string ProviderName(const OAuthClient& client, AuthMethod method) {
    if (method == AuthMethod::Custom) {
        return client.endpoints.tokenUrl;
    }
    return std::string(AuthMethodText(method));
}

}  // namespace oauth_choice
