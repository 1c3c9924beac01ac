#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

#include "app/OAuthClient.h"
#include "app/Pkce.h"

class QNetworkReply;
class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;

// One sign-in with the authorization code flow: the provider's page opens in
// the user's browser, the provider sends the browser back to a server of ours
// on 127.0.0.1 with a free port, and the code is exchanged for tokens. PKCE
// (S256) binds the code to this sign-in, and the state parameter to this
// browser round. The token endpoint's answer is read here, not by Qt's
// library, which would wait for ever on an answer that is no grant: every
// answer ends the sign-in, with the grant or with the reason.
class OAuthSignIn : public QObject {
public:
    // How long the user has in the browser.
    static constexpr int kTimeLimitMs = 5 * 60 * 1000;

    OAuthSignIn(OAuthClient client, QObject* parent = nullptr);
    ~OAuthSignIn() override;
    OAuthSignIn(const OAuthSignIn&) = delete;
    OAuthSignIn& operator=(const OAuthSignIn&) = delete;

    // Opens the provider's page; QDesktopServices unless replaced.
    std::function<void(const QUrl&)> openBrowser;
    std::function<void(const OAuthGrant&)> granted;
    // A sentence for the user.
    std::function<void(const QString&)> failed;

    // Starts listening and opens the browser; a failure to listen, and a
    // token endpoint that the code may not be sent to, are reported through
    // `failed` before anything is sent.
    void Start();
    void Cancel();

private:
    void Fail(const QString& why);
    void TokenAnswered(QNetworkReply& reply);
    void Finish(const OAuthGrant& grant);

    OAuthClient client_;
    Pkce pkce_ = MakePkce();
    QString code_;  // as sent to the token endpoint
    QOAuth2AuthorizationCodeFlow* flow_;
    QOAuthHttpServerReplyHandler* handler_;
    QTimer limit_;
    bool done_ = false;
};
