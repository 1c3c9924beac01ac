// OAuth2 sign-in against the real parts of the mail_servers fixture: tokens
// from its authorization server (a whole code flow with PKCE, or issued
// directly), Dovecot checking them through its oauth2 passdb, the SMTP
// catcher through its XOAUTH2 mechanism. Each test has its own mailbox and
// account.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"
#include "tests/mail/oauth_test_support.h"
#include "tests/servers/HttpRequest.h"
#include "tests/servers/MailServers.h"

namespace mail {
namespace {

using mailtest::MailServers;
using mailtest::OAuthServer;
using mailtest::OAuthTokens;
using test::Outcome;

// A function-local static, so the fixture description is read from the environment once, on first
// use, and every test in the process then shares that one object.
const MailServers& Servers() {
    static const MailServers servers = MailServers::FromEnvironment();
    return servers;
}

// POP3S with the test authority, signing in with `token`.
void Configure(Pop3Client& client, const std::string& user, const std::string& token) {
    // Starts every POP3 client on implicit TLS at the POP3S port, with the fixture's test CA file
    // used to check the server's certificate. The token goes in accessToken, not a password. Tests
    // that need another security mode set security and port again after this call.
    client.settings.host = Servers().pop3Host;
    client.settings.port = Servers().pop3sPort;
    client.settings.security = Pop3Security::SslTls;
    client.settings.tls.caFile = Servers().testCaFile.string();
    client.settings.username = user;
    client.settings.accessToken = token;
    // A 10-second read limit, so a server that stops answering fails the test instead of stalling
    // it.
    client.settings.options.readTimeoutMs = 10'000;
}

// Connect includes the sign-in. RunSignIn turns TokenRefused into Outcome::TokenRefused and any
// other MailError into Failed. If nothing is thrown, the result keeps its default of SignedIn.
test::OAuthResult SignInToPop3(const std::string& user, const std::string& token) {
    Pop3Client client;
    Configure(client, user, token);
    return test::RunSignIn([&] {
        client.Connect();
        client.Disconnect();
    });
}

// The browser's and the client's part of a sign-in: tokens for `user`.
OAuthTokens SignInWithBrowser(const OAuthServer& oauth, const std::string& user) {
    // Nothing listens on this loopback address. The code and state are read back from the Location
    // that FollowAuthorization returns.
    const std::string redirect = "http://127.0.0.1:49152/callback";
    // A fixed prefix plus the user name gives each user's flow its own PKCE verifier. RedeemCode
    // must be sent the same one.
    const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk-" + user;
    const std::string location = oauth.FollowAuthorization(
        oauth.AuthorizationUrl(user, redirect, "state-" + user, verifier));
    // EXPECT rather than ASSERT, because gtest's ASSERT_* macros can only be used in functions
    // that return void. If the check fails, the parsing below still runs, and the caller's status
    // check then reports the failure.
    EXPECT_TRUE(location.starts_with(redirect + "?")) << location;
    const std::string query = location.substr(location.find('?') + 1);
    // The state must come back unchanged, which ties this redirect to the request made above.
    EXPECT_EQ(mailtest::QueryField(query, "state"), "state-" + user);
    return oauth.RedeemCode(mailtest::QueryField(query, "code"), redirect, verifier);
}

// Runs the whole code flow for a fresh user with one seeded message. It checks that Dovecot lists
// OAUTHBEARER and then serves that message over a token sign-in.
TEST(OAuthLive, TokenFromACodeFlowSignsInToDovecotAndRetrieves) {
    const std::string user = MailServers::UniqueName("oauth-pop3");
    Servers().Seed(user, "Subject: signed in with a token\r\n\r\nbody\r\n");
    const OAuthTokens tokens = SignInWithBrowser(Servers().OAuth(), user);
    ASSERT_EQ(tokens.status, 200) << tokens.error;

    Pop3Client client;
    Configure(client, user, tokens.accessToken);
    client.Connect();
    EXPECT_TRUE(client.Capabilities().HasSasl("OAUTHBEARER"));
    ASSERT_EQ(client.CheckMessages(), 1);
    EXPECT_EQ(client.Retrieve(1).subject, "signed in with a token");
    client.Disconnect();
}

// The same code redeemed with a verifier other than the one sent in the authorization URL must get
// 400 invalid_grant and no access token.
TEST(OAuthLive, CodeIsRedeemedOnlyWithItsVerifier) {
    const OAuthServer oauth = Servers().OAuth();
    const std::string redirect = "http://127.0.0.1:49153/callback";
    const std::string location = oauth.FollowAuthorization(oauth.AuthorizationUrl(
        "pkce-user", redirect, "s", "the-verifier-of-this-sign-in-000000000"));
    const std::string code = mailtest::QueryField(location.substr(location.find('?') + 1), "code");
    const OAuthTokens refused =
        oauth.RedeemCode(code, redirect, "another-verifier-0000000000000000000");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.error, "invalid_grant");
    EXPECT_EQ(refused.accessToken, "");
}

// A token Dovecot must refuse, made by `spoil` from a user's fresh tokens.
struct RefusedCase {
    const char* name;
    // A plain function pointer, so only lambdas without captures fit here. Those in the
    // instantiation below convert to it implicitly.
    std::string (*spoil)(const OAuthServer& oauth, const std::string& user);
};

// gtest finds this PrintTo by argument-dependent lookup and prints the case by its name instead of
// its raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class OAuthLiveRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(OAuthLiveRefused, IsATokenRefusedWithTheServersWordsAndNoToken) {
    const std::string user = MailServers::UniqueName("oauth-refused");
    const std::string token = GetParam().spoil(Servers().OAuth(), user);
    // An empty token would be turned down by the client's own check (IsUsableOAuthLogin rejects
    // it) before reaching Dovecot, so the case would not test the server.
    ASSERT_FALSE(token.empty());
    const auto result = SignInToPop3(user, token);
    EXPECT_EQ(result.outcome, Outcome::TokenRefused);
    // Dovecot's error challenge carries the JSON status of RFC 7628.
    EXPECT_TRUE(
        result.what.starts_with("POP3 AUTH OAUTHBEARERに失敗しました　サーバーの応答:-ERR [AUTH] "
                                "Authentication failed.　サーバーのエラー情報:{"))
        << result.what;
    // serverReply holds only the server's own line, without the client's prefix or the decoded
    // challenge.
    EXPECT_EQ(result.serverReply, "-ERR [AUTH] Authentication failed.");
    // Neither the raw token nor the base64 XOAUTH2 answer built from it may show up in the message
    // or the reply.
    test::ExpectNoToken({result.what, result.serverReply}, user, token);
}

INSTANTIATE_TEST_SUITE_P(
    Dovecot, OAuthLiveRefused,
    ::testing::Values(RefusedCase{"Expired",
                                  [](const OAuthServer& oauth, const std::string& user) {
                                      // A lifetime of zero seconds issues a token that has already
                                      // expired.
                                      return oauth.Issue(user, std::chrono::seconds(0)).accessToken;
                                  }},
                      RefusedCase{"AccessTokenRevoked",
                                  [](const OAuthServer& oauth, const std::string& user) {
                                      const std::string token = oauth.Issue(user).accessToken;
                                      // Revokes the access token itself.
                                      EXPECT_TRUE(oauth.Revoke(token));
                                      return token;
                                  }},
                      RefusedCase{"ItsRefreshTokenRevoked",
                                  [](const OAuthServer& oauth, const std::string& user) {
                                      const OAuthTokens tokens = oauth.Issue(user);
                                      // Revokes only the refresh token. The case expects the
                                      // access token issued alongside it to be refused as well.
                                      EXPECT_TRUE(oauth.Revoke(tokens.refreshToken));
                                      return tokens.accessToken;
                                  }},
                      RefusedCase{"MadeOutToAnotherUser",
                                  [](const OAuthServer& oauth, const std::string& user) {
                                      // A valid token, but issued to another account, so it must
                                      // not sign in as `user`.
                                      return oauth.Issue(user + "-other").accessToken;
                                  }},
                      RefusedCase{"UnknownToTheServer",
                                  [](const OAuthServer&, const std::string&) {
                                      // Uses only characters the client's token check accepts, so
                                      // the refusal comes from the server and not from the client.
                                      return std::string("never-issued-Token_0");
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Refreshes an already-expired token into a new, different one that signs in. After the refresh
// token is revoked, both a further refresh and the token it produced must be refused.
TEST(OAuthLive, RefreshGivesAWorkingTokenUntilTheRefreshTokenIsRevoked) {
    const std::string user = MailServers::UniqueName("oauth-refresh");
    const OAuthServer oauth = Servers().OAuth();
    const OAuthTokens first = oauth.Issue(user, std::chrono::seconds(0));
    const OAuthTokens renewed = oauth.Refresh(first.refreshToken);
    ASSERT_EQ(renewed.status, 200) << renewed.error;
    EXPECT_NE(renewed.accessToken, first.accessToken);
    EXPECT_GT(renewed.expiresIn, 0);
    EXPECT_EQ(SignInToPop3(user, renewed.accessToken).outcome, Outcome::SignedIn);

    // ASSERT, because everything after this line checks what the revocation caused.
    ASSERT_TRUE(oauth.Revoke(first.refreshToken));
    const OAuthTokens refused = oauth.Refresh(first.refreshToken);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.error, "invalid_grant");
    EXPECT_EQ(SignInToPop3(user, renewed.accessToken).outcome, Outcome::TokenRefused);
}

TEST(OAuthLive, ExpiredTokenOfASignInIsRefusedAndItsRefreshSignsIn) {
    const std::string user = MailServers::UniqueName("oauth-expiry");
    const OAuthServer oauth = Servers().OAuth();
    // Set before the browser flow, so the tokens it yields expire at once (expiresIn 0). The
    // lifetime is raised again below, before the refresh.
    oauth.SetTokenLifetime(user, std::chrono::seconds(0));
    const OAuthTokens expired = SignInWithBrowser(oauth, user);
    ASSERT_EQ(expired.status, 200) << expired.error;
    EXPECT_EQ(expired.expiresIn, 0);
    EXPECT_EQ(SignInToPop3(user, expired.accessToken).outcome, Outcome::TokenRefused);

    oauth.SetTokenLifetime(user, std::chrono::hours(1));
    const OAuthTokens renewed = oauth.Refresh(expired.refreshToken);
    ASSERT_EQ(renewed.status, 200) << renewed.error;
    // 3600 is the one-hour lifetime set above, counted in seconds.
    EXPECT_EQ(renewed.expiresIn, 3600);
    EXPECT_EQ(SignInToPop3(user, renewed.accessToken).outcome, Outcome::SignedIn);
}

// How a connection is secured, for each port that offers it.
struct ModeCase {
    const char* name;
    Pop3Security pop3;
    // A pointer to a member of MailServers picks which port field the case uses. It is read as
    // Servers().*c.pop3Port.
    int MailServers::*pop3Port;
    SmtpSecurity smtp;
    int MailServers::*smtpPort;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

class OAuthLiveModes : public ::testing::TestWithParam<ModeCase> {};

// A plain connection chosen on purpose carries a token to this machine only.
TEST_P(OAuthLiveModes, TokenSignsInToDovecotAndTheCatcher) {
    const ModeCase& c = GetParam();
    const std::string user = MailServers::UniqueName("oauth-mode");
    // A fresh recipient per run, so Caught(to) counts only this test's mail.
    const std::string to = MailServers::UniqueName("oauth-mode-rcpt") + "@example.jp";
    const std::string token = Servers().OAuth().Issue(user).accessToken;
    Servers().Seed(user, "Subject: one\r\n\r\nbody\r\n");

    Pop3Client client;
    Configure(client, user, token);
    // Overrides the POP3S defaults that Configure set.
    client.settings.security = c.pop3;
    client.settings.port = Servers().*c.pop3Port;
    client.Connect();
    EXPECT_EQ(client.CheckMessages(), 1);
    client.Disconnect();

    // The host is not part of these settings; it is passed to SendOneMail separately.
    SmtpSettings smtp;
    smtp.security = c.smtp;
    smtp.port = Servers().*c.smtpPort;
    smtp.tls.caFile = Servers().testCaFile.string();
    smtp.username = user;
    smtp.accessToken = token;
    smtp.options.readTimeoutMs = 10'000;
    SendOneMail(smtp, Servers().smtpHost, "s", to, "me@example.jp", "body");
    EXPECT_EQ(Servers().Caught(to).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Security, OAuthLiveModes,
    ::testing::Values(ModeCase{"SslTls", Pop3Security::SslTls, &MailServers::pop3sPort,
                               SmtpSecurity::SslTls, &MailServers::smtpsPort},
                      ModeCase{"StartTls", Pop3Security::StartTls, &MailServers::pop3StartTlsPort,
                               SmtpSecurity::StartTls, &MailServers::smtpStartTlsPort},
                      ModeCase{"PlainToThisMachine", Pop3Security::None, &MailServers::pop3Port,
                               SmtpSecurity::None, &MailServers::smtpPort}),
    [](const auto& info) { return std::string(info.param.name); });

// The SMTP counterpart of Configure: implicit TLS on the SMTPS port, the test CA, the token and a
// 10-second read limit.
SmtpSettings SmtpsWithToken(const std::string& user, const std::string& token) {
    SmtpSettings settings;
    settings.port = Servers().smtpsPort;
    settings.security = SmtpSecurity::SslTls;
    settings.tls.caFile = Servers().testCaFile.string();
    settings.username = user;
    settings.accessToken = token;
    settings.options.readTimeoutMs = 10'000;
    return settings;
}

TEST(OAuthLive, SmtpXOAuth2ToTheCatcherDelivers) {
    const std::string user = MailServers::UniqueName("oauth-smtp");
    const std::string to = MailServers::UniqueName("oauth-rcpt") + "@example.jp";
    const std::string token = Servers().OAuth().Issue(user).accessToken;
    SendOneMail(SmtpsWithToken(user, token), Servers().smtpHost, "token mail", to, "me@example.jp",
                "sent after XOAUTH2");
    const auto caught = Servers().Caught(to);
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_NE(caught[0].data.find("sent after XOAUTH2"), std::string::npos);
}

TEST(OAuthLive, SmtpCatcherRefusesAnExpiredTokenAndNothingIsDelivered) {
    const std::string user = MailServers::UniqueName("oauth-smtp-refused");
    const std::string to = MailServers::UniqueName("oauth-rcpt") + "@example.jp";
    const std::string token = Servers().OAuth().Issue(user, std::chrono::seconds(0)).accessToken;
    // Only the send runs inside RunSignIn, so a refused AUTH is caught and sorted instead of
    // ending the test.
    const auto result = test::RunSignIn([&] {
        SendOneMail(SmtpsWithToken(user, token), Servers().smtpHost, "s", to, "me@example.jp",
                    "never sent");
    });
    EXPECT_EQ(result.outcome, Outcome::TokenRefused);
    // The whole text is the client's prefix, the server's 535 line, and then the challenge decoded
    // from base64 into JSON exactly as the catcher sent it.
    EXPECT_EQ(result.what,
              "SMTP AUTH XOAUTH2に失敗しました　サーバーの応答:535 5.7.8 Authentication "
              "credentials invalid　サーバーのエラー情報:"
              R"({"status": "401", "schemes": "bearer", "scope": "mail"})");
    test::ExpectNoToken({result.what, result.serverReply}, user, token);
    // Nothing may have been caught, because sending stops at the refused AUTH.
    EXPECT_TRUE(Servers().Caught(to).empty());
}

}  // namespace
}  // namespace mail
