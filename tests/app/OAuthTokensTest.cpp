// The PKCE challenge; where a token endpoint may be sent secrets, and what
// its answers mean.

#include <gtest/gtest.h>

#include "app/Pkce.h"
#include "app/TokenEndpoint.h"

namespace {

TEST(Pkce, ChallengeOfTheRfc7636Example) {
    EXPECT_EQ(PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // MakePkce must produce a verifier of 43 characters whose challenge is the one PkceChallenge
    // derives from it, and two calls must not produce the same verifier.
    const Pkce one = MakePkce();
    EXPECT_EQ(one.verifier.size(), 43);
    EXPECT_EQ(one.challenge, PkceChallenge(one.verifier));
    EXPECT_NE(MakePkce().verifier, one.verifier);
}

TEST(TokenEndpoint, SecretsGoOnlyOverHttpsOrToThisMachine) {
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case c : {
             Case{"https://login.microsoftonline.com/common/oauth2/v2.0/token", true},
             Case{"HTTPS://Auth.Example.JP/token", true},
             Case{"http://127.0.0.1:8080/token", true},
             Case{"http://127.200.3.4/token", true},
             Case{"http://localhost/token", true},
             Case{"http://LocalHost.:9000/token", true},
             Case{"http://[::1]:8080/token", true},
             Case{"http://[::ffff:127.0.0.1]/token", true},
             Case{"http://auth.example.jp/token", false},
             Case{"http://10.0.0.1/token", false},
             Case{"http://[::2]/token", false},
             Case{"http://127.0.0.1.example.jp/token", false},
             Case{"http://127.0.0.1@auth.example.jp/token", false},
             Case{"http://localhost.example.jp/token", false},
             Case{"ftp://127.0.0.1/token", false},
             Case{"https:///token", false},
             Case{"/token", false},
             Case{"", false},
         }) {
        // An empty refusal means the URL is allowed; when a row fails, the refusal text is printed
        // beside the URL.
        const QString refusal = TokenEndpointRefusal(QUrl(QString::fromUtf8(c.url)));
        EXPECT_EQ(refusal.isEmpty(), c.allowed) << c.url << ": " << refusal.toStdString();
    }
    // The refusal quotes the endpoint without its user info ("me:pw") or its query ("?a=1"), so
    // neither reaches the user's message.
    EXPECT_EQ(
        TokenEndpointRefusal(QUrl(QStringLiteral("http://me:pw@auth.example.jp/token?a=1"))),
        QStringLiteral("トークンエンドポイント (http://auth.example.jp/token) "
                       "にはトークンを送れません. https:// のアドレスか、このコンピューター "
                       "(127.0.0.1、::1、localhost) への http:// のアドレスを指定してください."));
}

// Answers the window tests do not meet; the server's words quoted, never a
// value the request carried nor anything of a broken answer.
TEST(TokenEndpoint, AnswersAndWhatTheyMean) {
    // Which way GrantFromAnswer ended: it returned a grant, or it threw SignInNeeded or
    // TokenUnavailable.
    enum class Outcome { Grant, Unavailable, SignInNeeded };
    struct Case {
        const char* name;
        TokenAnswer answer;
        TokenRequest request;
        Outcome outcome;
        const char* expected;  // the access token, or the message
    };
    // Builds an answer whose Qt error text and HTTP reason phrase are fixed, so a row can show
    // which of them a message quotes; the 401 row with an empty body expects "Phrase".
    const auto http = [](int status, const char* type, const char* body,
                         QNetworkReply::NetworkError error = QNetworkReply::NoError) {
        return TokenAnswer{
            error, QStringLiteral("Qt's words"), status, QStringLiteral("Phrase"), type, body};
    };
    const char* json = "application/json";
    // Both secrets appear in the 400 row's error_description and must come back as "***", while
    // the newline inside that description is turned into a space.
    const QStringList secrets{QStringLiteral("refresh-secret"), QStringLiteral("client-secret")};
    for (const Case& c : {
             // The rows cover these cases: expires_in given as a string still yields a valid
             // expiry; a form-encoded body is percent-decoded ("at%2B1" becomes "at+1");
             // invalid_grant on a refresh asks for a new sign-in, while a refused sign-in only
             // makes the token unavailable; an error with HTTP 200 and no token; an HTML page
             // reduced to its entity-decoded, trimmed title; a network failure; and a cut-off
             // answer or an unreadable body whose token is never used.
             Case{"lifetime as a string",
                  http(200, json,
                       R"({"access_token":"at","expires_in":"3600",)"
                       R"("refresh_token":"rt"})"),
                  TokenRequest::Refresh, Outcome::Grant, "at"},
             Case{"a form",
                  http(200, "application/x-www-form-urlencoded; charset=utf-8",
                       "access_token=at%2B1&token_type=bearer"),
                  TokenRequest::SignIn, Outcome::Grant, "at+1"},
             Case{"refused renewal, the secret echoed",
                  http(400, json,
                       R"({"error":"invalid_grant","error_description":"unknown )"
                       R"(refresh-secret\nfor client-secret"})"),
                  TokenRequest::Refresh, Outcome::SignInNeeded,
                  "アクセストークンを更新できませんでした: プロバイダーが要求を断りました (HTTP "
                  "400). サーバーの応答: \"invalid_grant: unknown *** for ***\""},
             Case{"refused client at the sign-in, no words", http(401, "text/plain", ""),
                  TokenRequest::SignIn, Outcome::Unavailable,
                  "トークンを受け取れませんでした: プロバイダーが要求を断りました (HTTP 401). "
                  "サーバーの応答: \"Phrase\""},
             Case{"an error without a token",
                  http(200, json, R"({"error":"temporarily_unavailable"})"), TokenRequest::Refresh,
                  Outcome::Unavailable,
                  "アクセストークンを更新できませんでした: "
                  "トークンエンドポイントの応答にアクセストークンがありませんでした. "
                  "サーバーの応答: \"temporarily_unavailable\""},
             Case{"an error page",
                  http(503, "text/html", "<HTML><Title>\n Down &amp; out\n</TITLE>"),
                  TokenRequest::Refresh, Outcome::Unavailable,
                  "アクセストークンを更新できませんでした: "
                  "トークンエンドポイントがエラーを返しました (HTTP 503). "
                  "サーバーの応答: \"Down & out\""},
             Case{"no server", http(0, "", "", QNetworkReply::HostNotFoundError),
                  TokenRequest::SignIn, Outcome::Unavailable,
                  "トークンを受け取れませんでした: "
                  "トークンエンドポイントに接続できませんでした (サーバーが見つかりません)"},
             Case{"cut off by the server",
                  http(200, json, R"({"access_token":"at-in-a-cut-answer","refr)",
                       QNetworkReply::RemoteHostClosedError),
                  TokenRequest::Refresh, Outcome::Unavailable,
                  "アクセストークンを更新できませんでした: "
                  "トークンエンドポイントの応答が途中で切れました (サーバーが接続を切りました)"},
             Case{"broken JSON of another type",
                  http(200, "text/plain", R"({"access_token":"at-in-a-broken-answer")"),
                  TokenRequest::SignIn, Outcome::Unavailable,
                  "トークンを受け取れませんでした: トークンエンドポイントの応答が壊れていました "
                  "(JSONとして読めません. 途中で切れているかもしれません)"},
         }) {
        // A row that throws nothing counts as a grant, and its result is the access token.
        Outcome outcome = Outcome::Grant;
        QString result;
        try {
            const OAuthGrant grant = GrantFromAnswer(c.answer, c.request, secrets);
            result = grant.accessToken;
            // Only a refresh that returns a grant reaches this check, and such a row must also
            // bring back the refresh token "rt" and a valid expiry time.
            if (c.request == TokenRequest::Refresh) {
                EXPECT_EQ(grant.refreshToken, QStringLiteral("rt")) << c.name;
                EXPECT_TRUE(grant.expiresAt.isValid()) << c.name;
            }
        } catch (const SignInNeeded& e) {
            outcome = Outcome::SignInNeeded;
            result = QString::fromUtf8(e.what());
        } catch (const TokenUnavailable& e) {
            outcome = Outcome::Unavailable;
            result = QString::fromUtf8(e.what());
        }
        // Both the kind of outcome and the exact text are compared, so a right message under the
        // wrong exception still fails.
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.name;
    }
}

}  // namespace
