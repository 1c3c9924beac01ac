/*
 * Drives one authorization code sign-in through Qt's QOAuth2AuthorizationCodeFlow. The constructor
 * wires the flow to the endpoints and to a loopback reply handler whose token answers go to
 * TokenAnswered. It also adds a parameter hook that puts PKCE and the extra parameters into both
 * requests. Start checks the token URL, listens and starts the time limit before grant(). Every
 * ending goes through Fail or Finish, which share done_ so that only the first one reports.
 */
#include "app/OAuthSignIn.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QMultiMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QUrlQuery>

#include <utility>

#include "app/TokenEndpoint.h"

namespace {

// The loopback page the browser shows once it is sent back.
const QString kReturnPage = QStringLiteral(
    "オルベリンのサインインを受け付けました. このページを閉じて、オルベリンに戻ってください.");

// The loopback listener, whose answers from the token endpoint go to
// `answered` instead of the library's reading of them.
class TokenReplyHandler : public QOAuthHttpServerReplyHandler {
public:
    using QOAuthHttpServerReplyHandler::QOAuthHttpServerReplyHandler;

    // Set by the constructor to TokenAnswered. When it is unset, token answers are dropped and the
    // sign-in ends only by the time limit or Cancel.
    std::function<void(QNetworkReply&)> answered;

    // The base version is not called, so the reply reaches only `answered` and is read there.
    void networkReplyFinished(QNetworkReply* reply) override {
        if (reply != nullptr && answered) {
            answered(*reply);
        }
    }
};

}  // namespace

OAuthSignIn::OAuthSignIn(OAuthClient client, QObject* parent)
    : QObject(parent),
      client_(std::move(client)),
      flow_(new QOAuth2AuthorizationCodeFlow(new QNetworkAccessManager(this), this)) {
    // Port 0 lets the system pick a free port. Start listens only if the handler is not listening
    // already.
    auto* handler = new TokenReplyHandler(QHostAddress::LocalHost, 0, this);
    handler->answered = [this](QNetworkReply& reply) { TokenAnswered(reply); };
    handler_ = handler;
    // A redirect would carry the code on to where it points, past the
    // check of Start.
    flow_->networkAccessManager()->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    flow_->setAuthorizationUrl(QUrl(QString::fromStdString(client_.endpoints.authorizationUrl)));
    flow_->setAccessTokenUrl(QUrl(QString::fromStdString(client_.endpoints.tokenUrl)));
    flow_->setScope(QString::fromStdString(client_.endpoints.scopes));
    flow_->setClientIdentifier(client_.clientId);
    // An empty secret is left unset, so a client without a secret sends none.
    if (!client_.clientSecret.isEmpty()) {
        flow_->setClientIdentifierSharedKey(client_.clientSecret);
    }
    handler_->setCallbackText(kReturnPage);
    flow_->setReplyHandler(handler_);
    flow_->setModifyParametersFunction(
        [this](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                // pkce_ is made once for each object, so the challenge sent here and the verifier
                // sent at the token stage belong to the same pair.
                parameters->insert(QStringLiteral("code_challenge"), pkce_.challenge);
                parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
                const QUrlQuery extra(client_.extraAuthorizationParameters);
                // The extra parameters are inserted decoded: a stored login_hint=a%40b goes in as
                // a@b.
                for (const auto& [name, value] : extra.queryItems(QUrl::FullyDecoded)) {
                    parameters->insert(name, value);
                }
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->insert(QStringLiteral("code_verifier"), pkce_.verifier);
                // The code arrives percent-encoded from the redirect and
                // would be encoded a second time in the request body.
                const QByteArray code = parameters->value(QStringLiteral("code")).toByteArray();
                // Kept decoded in code_ so that TokenAnswered can list it among the secrets that
                // are cut out of quoted server words.
                code_ = QUrl::fromPercentEncoding(code);
                parameters->replace(QStringLiteral("code"), code_);
            }
        });
    // The default opener. Because the authorizeWithBrowser connection calls through this member
    // when the signal fires, a replacement set before Start is the one used.
    openBrowser = [this](const QUrl& url) {
        if (!QDesktopServices::openUrl(url)) {
            Fail(QStringLiteral(
                     "ブラウザーを開けませんでした. 次のアドレスをブラウザーで開いてください:\r") +
                 url.toString(QUrl::FullyEncoded));
        }
    };
    connect(flow_, &QAbstractOAuth::authorizeWithBrowser, this,
            [this](const QUrl& url) { openBrowser(url); });
    // The provider's answer in the redirect (RFC 6749 4.1.2.1).
    connect(flow_, &QAbstractOAuth2::error, this,
            [this](const QString& error, const QString& description, const QUrl&) {
                // The provider's error and description are joined, flattened to one line and cut
                // to 300 characters before they are shown.
                Fail(QStringLiteral("プロバイダーがサインインを断りました. サーバーの応答: \"") +
                     (description.isEmpty() ? error : error + QStringLiteral(": ") + description)
                         .simplified()
                         .left(300) +
                     QLatin1Char('"'));
            });
    // Single shot: the one timeout calls Fail, and Cancel stops the timer on every other ending.
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("サインインが時間内に終わりませんでした.")); });
}

OAuthSignIn::~OAuthSignIn() = default;

void OAuthSignIn::Start() {
    // Checked before listening, so a refused endpoint opens neither the port nor the browser.
    if (const QString refusal = TokenEndpointRefusal(flow_->accessTokenUrl()); !refusal.isEmpty()) {
        Fail(refusal);
        return;
    }
    // Loopback only: nothing else on the network can hand us a code.
    if (!handler_->isListening() && !handler_->listen(QHostAddress::LocalHost, 0)) {
        Fail(QStringLiteral("サインインの受け口 (127.0.0.1) を開けませんでした."));
        return;
    }
    // The limit starts before grant(), so the time the user spends in the browser counts.
    limit_.start(kTimeLimitMs);
    flow_->grant();
}

void OAuthSignIn::Cancel() {
    // done_ is set first, so any later Fail or Finish returns at once. Cancel itself reports
    // nothing through failed or granted.
    done_ = true;
    limit_.stop();
    handler_->close();
}

void OAuthSignIn::Fail(const QString& why) {
    // Only the first ending is reported: a timeout after a grant, or a second error, is ignored.
    if (done_) {
        return;
    }
    Cancel();
    if (failed) {
        failed(why);
    }
}

void OAuthSignIn::TokenAnswered(QNetworkReply& reply) {
    try {
        // The code, the verifier and the secret go in as the secrets, so server words quoted in a
        // failure never echo them.
        Finish(GrantFromAnswer(TokenAnswer::Of(reply), TokenRequest::SignIn,
                               {code_, QString::fromLatin1(pkce_.verifier), client_.clientSecret}));
    } catch (const TokenUnavailable& error) {
        Fail(QString::fromUtf8(error.what()));
    }
}

void OAuthSignIn::Finish(const OAuthGrant& grant) {
    if (done_) {
        return;
    }
    Cancel();
    // A grant without a refresh token ends as a failure, because OAuthTokens treats an empty
    // refresh token as not signed in.
    if (grant.refreshToken.isEmpty()) {
        if (failed) {
            failed(
                QStringLiteral("プロバイダーがリフレッシュトークンを渡しませんでした (スコープに "
                               "offline_access などが要ります)."));
        }
        return;
    }
    if (granted) {
        granted(grant);
    }
}
