// The access token of a check: when it is renewed, and that a refused sign-in
// is not asked about again until the next one; and the PKCE challenge.

#include <gtest/gtest.h>

#include "app/OAuthTokens.h"
#include "app/Pkce.h"

namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// A token endpoint of the test's own: counts its calls and answers as told.
struct Endpoint {
    int calls = 0;
    enum class Answer { Grant, Refuse, Unreachable } answer = Answer::Grant;
    QString rotatedRefresh;

    OAuthTokens::Refresh Refresh() {
        return [this](const OAuthClient&, const QString& refresh) {
            ++calls;
            if (answer == Answer::Refuse) {
                throw SignInNeeded("OAuth2 refresh refused: invalid_grant");
            }
            if (answer == Answer::Unreachable) {
                throw TokenUnavailable("OAuth2 token endpoint: Connection refused");
            }
            return OAuthGrant{QStringLiteral("access-%1-%2").arg(refresh).arg(calls),
                              rotatedRefresh, kNow.addSecs(3600)};
        };
    }
};

OAuthGrant SignedIn(int secondsLeft) {
    return {QStringLiteral("first"), QStringLiteral("refresh"), kNow.addSecs(secondsLeft)};
}

TEST(OAuthTokens, ATokenIsRenewedOnlyWhenItIsAboutToRunOut) {
    struct Case {
        int secondsLeft;
        bool renewed;
    };
    for (const Case c :
         {Case{3600, false}, Case{121, false}, Case{120, true}, Case{0, true}, Case{-60, true}}) {
        OAuthTokens tokens;
        tokens.Granted(SignedIn(c.secondsLeft));
        Endpoint endpoint;
        const QString token = tokens.AccessToken({}, endpoint.Refresh(), kNow);
        EXPECT_EQ(endpoint.calls, c.renewed ? 1 : 0) << c.secondsLeft;
        EXPECT_EQ(token, c.renewed ? QStringLiteral("access-refresh-1") : QStringLiteral("first"));
    }
}

TEST(OAuthTokens, ARefusedRefreshIsNotAskedAgainUntilTheNextSignIn) {
    OAuthTokens tokens;
    tokens.Restore(QStringLiteral("refresh"));
    Endpoint endpoint;
    endpoint.answer = Endpoint::Answer::Refuse;
    EXPECT_THROW((void)tokens.AccessToken({}, endpoint.Refresh(), kNow), SignInNeeded);
    EXPECT_THROW((void)tokens.AccessToken({}, endpoint.Refresh(), kNow), SignInNeeded);
    EXPECT_EQ(endpoint.calls, 1) << "asked once, not at every check";
    EXPECT_FALSE(tokens.SignedIn());

    tokens.Granted(SignedIn(3600));
    EXPECT_TRUE(tokens.SignedIn());
    EXPECT_EQ(tokens.AccessToken({}, endpoint.Refresh(), kNow), QStringLiteral("first"));
}

TEST(OAuthTokens, AnUnreachableEndpointIsAskedAgainAndARotatedRefreshTokenKept) {
    OAuthTokens tokens;
    tokens.Restore(QStringLiteral("refresh"));
    Endpoint endpoint;
    endpoint.answer = Endpoint::Answer::Unreachable;
    EXPECT_THROW((void)tokens.AccessToken({}, endpoint.Refresh(), kNow), TokenUnavailable);
    EXPECT_TRUE(tokens.SignedIn()) << "the network's failure is no refusal";

    endpoint.answer = Endpoint::Answer::Grant;
    endpoint.rotatedRefresh = QStringLiteral("refresh-2");
    EXPECT_EQ(tokens.AccessToken({}, endpoint.Refresh(), kNow), QStringLiteral("access-refresh-2"));
    EXPECT_EQ(tokens.RefreshToken(), QStringLiteral("refresh-2"));
    tokens.ForgetAccessToken();
    EXPECT_EQ(tokens.AccessToken({}, endpoint.Refresh(), kNow),
              QStringLiteral("access-refresh-2-3"));
    EXPECT_THROW((void)OAuthTokens().AccessToken({}, endpoint.Refresh(), kNow), SignInNeeded)
        << "never signed in";
}

TEST(Pkce, ChallengeOfTheRfc7636Example) {
    EXPECT_EQ(PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const Pkce one = MakePkce();
    EXPECT_EQ(one.verifier.size(), 43);
    EXPECT_EQ(one.challenge, PkceChallenge(one.verifier));
    EXPECT_NE(MakePkce().verifier, one.verifier);
}

}  // namespace
