// The access token of a check: when it is renewed, and that a refused sign-in
// is not asked about again until the next one.

#include <gtest/gtest.h>

#include "core/secrets/TokenState.h"

namespace {

using core::SignInNeeded;
using core::TokenGrant;
using core::TokenState;
using core::TokenUnavailable;

// A fixed clock passed to every AccessToken call, so expiry comparisons do not depend on the real
// time.
constexpr std::time_t kNow = 1'800'000'000;

// A token endpoint of the test's own: counts its calls and answers as told.
struct Endpoint {
    int calls = 0;
    enum class Answer { Grant, Refuse, Unreachable } answer = Answer::Grant;
    std::string rotatedRefresh;

    // The returned function captures this, so the Endpoint must outlive every use of it. A grant
    // embeds the refresh token and the call count, so the first call with "refresh" gives
    // "access-refresh-1". That lets each test see which refresh token was used and how often.
    TokenState::Refresh Refresh() {
        return [this](const std::string& refresh) {
            ++calls;
            if (answer == Answer::Refuse) {
                throw SignInNeeded("OAuth2 refresh refused: invalid_grant");
            }
            if (answer == Answer::Unreachable) {
                throw TokenUnavailable("OAuth2 token endpoint: Connection refused");
            }
            return TokenGrant{"access-" + refresh + "-" + std::to_string(calls), rotatedRefresh,
                              kNow + 3600};
        };
    }
};

// A grant with refresh token "refresh" whose access token ends secondsLeft after kNow.
TokenGrant SignedIn(int secondsLeft) {
    return {"first", "refresh", kNow + secondsLeft};
}

TEST(TokenState, ATokenIsRenewedOnlyWhenItIsAboutToRunOut) {
    struct Case {
        int secondsLeft;
        bool renewed;
    };
    // With 121 seconds left the token is kept. With 120 or fewer, including an expired token, it
    // is renewed with one call.
    for (const Case c :
         {Case{3600, false}, Case{121, false}, Case{120, true}, Case{0, true}, Case{-60, true}}) {
        TokenState tokens;
        tokens.Granted(SignedIn(c.secondsLeft));
        Endpoint endpoint;
        const std::string token = tokens.AccessToken(endpoint.Refresh(), kNow);
        EXPECT_EQ(endpoint.calls, c.renewed ? 1 : 0) << c.secondsLeft;
        EXPECT_EQ(token, c.renewed ? std::string("access-refresh-1") : std::string("first"));
    }
}

TEST(TokenState, ARefusedRefreshIsNotAskedAgainUntilTheNextSignIn) {
    TokenState tokens;
    tokens.Restore("refresh");
    Endpoint endpoint;
    endpoint.answer = Endpoint::Answer::Refuse;
    // The second call throws again without calling the endpoint, which the count of 1 confirms.
    EXPECT_THROW((void)tokens.AccessToken(endpoint.Refresh(), kNow), SignInNeeded);
    EXPECT_THROW((void)tokens.AccessToken(endpoint.Refresh(), kNow), SignInNeeded);
    EXPECT_EQ(endpoint.calls, 1) << "asked once, not at every check";
    EXPECT_FALSE(tokens.SignedIn());

    // A new grant clears the refused state and is used directly, with no refresh.
    tokens.Granted(SignedIn(3600));
    EXPECT_TRUE(tokens.SignedIn());
    EXPECT_EQ(tokens.AccessToken(endpoint.Refresh(), kNow), std::string("first"));
}

TEST(TokenState, AnUnreachableEndpointIsAskedAgainAndARotatedRefreshTokenKept) {
    TokenState tokens;
    tokens.Restore("refresh");
    Endpoint endpoint;
    endpoint.answer = Endpoint::Answer::Unreachable;
    EXPECT_THROW((void)tokens.AccessToken(endpoint.Refresh(), kNow), TokenUnavailable);
    EXPECT_TRUE(tokens.SignedIn()) << "the network's failure is no refusal";

    endpoint.answer = Endpoint::Answer::Grant;
    endpoint.rotatedRefresh = "refresh-2";
    // This is the second call, so the result ends in 2. The rotated refresh token replaces the
    // stored one.
    EXPECT_EQ(tokens.AccessToken(endpoint.Refresh(), kNow), std::string("access-refresh-2"));
    EXPECT_EQ(tokens.RefreshToken(), std::string("refresh-2"));
    tokens.ForgetAccessToken();
    // After the access token is forgotten, the next refresh uses "refresh-2" and is the third
    // call, hence "access-refresh-2-3".
    EXPECT_EQ(tokens.AccessToken(endpoint.Refresh(), kNow), std::string("access-refresh-2-3"));
    // A TokenState with no refresh token throws SignInNeeded instead of calling the endpoint.
    EXPECT_THROW((void)TokenState().AccessToken(endpoint.Refresh(), kNow), SignInNeeded)
        << "never signed in";
}

}  // namespace
