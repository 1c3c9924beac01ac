// POP3 sign-in with an OAuth2 access token against scripted servers: the
// mechanism chosen, every line on the wire, the answer to the error
// challenge, which failures mean a refused token, and that the token never
// reaches an error text or a connection that may not carry it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "jtext/jconvert.h"
#include "mail/Pop3Client.h"
#include "mail/TcpStream.h"
#include "tests/mail/oauth_test_support.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::Conversation;
using mailtest::ScriptedServer;
using test::Outcome;

// The user name also appears inside kBearerAnswer, so the two must stay equal.
const std::string kUser = "joe@example.jp";
const std::string kToken = "ya29.a0AfH6-Token_1";
// 304 characters, so its XOAUTH2 answer in base64 runs past the 255-octet limit on an initial
// response and must wait for the empty challenge.
const std::string kLongToken = std::string(300, 'J') + ".sig";

// Servers send the error challenge as base64 after "+ ", so the scripts encode the JSON the same
// way; the expected error texts carry it decoded.
std::string Json(const std::string& json) {
    return jtext::Base64Encode(json);
}

// Greeting and CAPA listing `sasl` ("" for no SASL line).
Conversation Capa(const std::string& sasl, Conversation rest) {
    // The CAPA reply always lists USER, and lists SASL only when asked; rest follows the
    // terminating dot.
    Conversation steps = {"S: +OK ready", "C: CAPA", "S: +OK", "S: USER"};
    if (!sasl.empty()) {
        steps.push_back("S: SASL " + sasl);
    }
    steps.push_back("S: .");
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

// One scripted sign-in; outcome and what are compared with what RunSignIn reports.
struct Pop3OAuthCase {
    const char* name;
    std::string host;  // what the client believes it talks to
    std::string token;
    Conversation conversation;
    Outcome outcome;
    std::string what;  // empty when signed in
    // False means the token must not appear in any client line either; true cases are the ones
    // that send AUTH with it.
    bool tokenSent;
};

// gtest prints parameters through this overload, so test names and failure output show only the
// case name and never the token or the script.
void PrintTo(const Pop3OAuthCase& c, std::ostream* out) {
    *out << c.name;
}

class Pop3OAuth : public ::testing::TestWithParam<Pop3OAuthCase> {};

TEST_P(Pop3OAuth, ExchangeAndOutcome) {
    const Pop3OAuthCase& c = GetParam();
    ScriptedServer server(c.conversation);
    Pop3Client client;
    client.settings.host = c.host;
    // Only the OAUTHBEARER answer sees this number, as port=995 in kBearerAnswer; the stream below
    // dials the script's own port.
    client.settings.port = 995;  // what OAUTHBEARER names; the stream goes to the script
    // No TLS, so the host check decides whether the token may go out.
    client.settings.security = Pop3Security::None;
    client.settings.username = kUser;
    // A password that must never be used with a token set; the loop below checks no client line
    // carries it.
    client.settings.password = "never-used-Pw";
    client.settings.accessToken = c.token;
    client.settings.options.readTimeoutMs = 5'000;
    // Every script ends with "C: QUIT", which the client has to send for Finish to report nothing
    // left over.
    const auto result = test::RunSignIn([&] {
        client.ConnectOver(
            std::make_unique<TcpStream>("127.0.0.1", server.Port(), client.settings.options));
        client.Disconnect();
    });
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.what, c.what);
    // An empty string means the client sent exactly the scripted lines in order.
    EXPECT_EQ(server.Finish(), "");
    // The error text and the echoed server reply are checked in every case, including those where
    // the server repeats the token.
    test::ExpectNoToken({result.what, result.serverReply}, kUser, c.token);
    // When the token was sent, the AUTH line holds it by design, so client lines are checked only
    // for cases that must not send it.
    if (!c.tokenSent) {
        test::ExpectNoToken(server.ClientLines(), kUser, c.token);
    }
    for (const auto& line : server.ClientLines()) {
        EXPECT_EQ(line.find("never-used-Pw"), std::string::npos) << line;
    }
}

// The OAUTHBEARER client response: the GS2 header with the user, then host, port and the Bearer
// token, each ended by 0x01, and a final 0x01. Host and port are the ones set in the test, not the
// server's real port.
const std::string kBearerAnswer = jtext::Base64Encode(
    "n,a=joe@example.jp,\x01host=127.0.0.1\x01port=995\x01"
    "auth=Bearer " +
    kToken + "\x01\x01");
// Answered with an empty line for XOAUTH2; the expected texts append it after the server reply.
const std::string kErrorJson = R"({"status":"401","schemes":"bearer","scope":"mail"})";

INSTANTIATE_TEST_SUITE_P(
    Pop3, Pop3OAuth,
    ::testing::Values(
        Pop3OAuthCase{
            "XOAuth2InitialResponseWhenListed", "127.0.0.1", kToken,
            Capa("PLAIN XOAUTH2", {"C: AUTH XOAUTH2 " + test::XOAuth2Answer(kUser, kToken),
                                   "S: +OK signed in", "C: QUIT"}),
            Outcome::SignedIn, "", true},
        Pop3OAuthCase{"OAuthBearerPreferredWhereListed", "127.0.0.1", kToken,
                      Capa("PLAIN XOAUTH2 OAUTHBEARER",
                           {"C: AUTH OAUTHBEARER " + kBearerAnswer, "S: +OK signed in", "C: QUIT"}),
                      Outcome::SignedIn, "", true},
        // RFC 5034: beyond 255 octets the answer waits for the empty challenge.
        Pop3OAuthCase{"LongTokenAfterTheEmptyChallenge", "localhost", kLongToken,
                      Capa("XOAUTH2", {"C: AUTH XOAUTH2", "S: +",
                                       "C: " + test::XOAuth2Answer(kUser, kLongToken),
                                       "S: +OK signed in", "C: QUIT"}),
                      Outcome::SignedIn, "", true},
        Pop3OAuthCase{"XOAuth2ErrorChallengeAnsweredWithAnEmptyLine", "127.0.0.1", kToken,
                      Capa("XOAUTH2", {"C: AUTH XOAUTH2 " + test::XOAuth2Answer(kUser, kToken),
                                       "S: + " + Json(kErrorJson),
                                       "C: ", "S: -ERR [AUTH] Invalid credentials", "C: QUIT"}),
                      Outcome::TokenRefused,
                      "POP3 AUTH XOAUTH2に失敗しました　サーバーの応答:-ERR [AUTH] Invalid "
                      "credentials　サーバーのエラー情報:" +
                          kErrorJson,
                      true},
        Pop3OAuthCase{
            "OAuthBearerErrorChallengeAnsweredWithControlA", "127.0.0.1", kToken,
            Capa("OAUTHBEARER", {"C: AUTH OAUTHBEARER " + kBearerAnswer,
                                 "S: + " + Json(R"({"status":"invalid_token"})"),
                                 "C: AQ==", "S: -ERR [AUTH] Authentication failed.", "C: QUIT"}),
            Outcome::TokenRefused,
            R"(POP3 AUTH OAUTHBEARERに失敗しました　サーバーの応答:-ERR [AUTH] Authentication failed.)"
            R"(　サーバーのエラー情報:{"status":"invalid_token"})",
            true},
        Pop3OAuthCase{"PlainRefusalOfAListedMechanismIsARefusedToken", "127.0.0.1", kToken,
                      Capa("XOAUTH2", {"C~ AUTH XOAUTH2 ",
                                       "S: -ERR Authentication failure: bad token", "C: QUIT"}),
                      Outcome::TokenRefused,
                      "POP3 AUTH XOAUTH2に失敗しました　サーバーの応答:-ERR Authentication "
                      "failure: bad token",
                      true},
        Pop3OAuthCase{
            "TemporaryFailureIsNoRefusal", "127.0.0.1", kToken,
            Capa("XOAUTH2", {"C~ AUTH XOAUTH2 ", "S: -ERR [SYS/TEMP] try again later", "C: QUIT"}),
            Outcome::Failed,
            "POP3 AUTH XOAUTH2に失敗しました　サーバーの応答:-ERR [SYS/TEMP] try again later",
            true},
        Pop3OAuthCase{"WithoutSaslLineXOAuth2IsTriedAndMayBeUnknown", "127.0.0.1", kToken,
                      Capa("", {"C~ AUTH XOAUTH2 ", "S: -ERR unknown command", "C: QUIT"}),
                      Outcome::Failed,
                      "POP3 AUTH XOAUTH2に失敗しました　サーバーの応答:-ERR unknown command", true},
        Pop3OAuthCase{
            "NoOAuthMechanismListed", "127.0.0.1", kToken, Capa("PLAIN LOGIN", {"C: QUIT"}),
            Outcome::Failed,
            "POP3サーバーがOAuth2のサインインに対応していません　サーバーの応答:SASL PLAIN "
            "LOGIN",
            false},
        Pop3OAuthCase{
            "TokenEchoedByTheServerIsHidden", "127.0.0.1", kToken,
            Capa("XOAUTH2",
                 {"C~ AUTH XOAUTH2 ", "S: -ERR [AUTH] no such token: " + kToken, "C: QUIT"}),
            Outcome::TokenRefused,
            "POP3 AUTH XOAUTH2に失敗しました　サーバーの応答:-ERR [AUTH] no such token: [hidden]",
            true},
        // Only a server that got the token before could echo it so early.
        Pop3OAuthCase{"TokenEchoedBeforeSignInIsHidden",
                      "127.0.0.1",
                      kToken,
                      {"S: -ERR busy with " + kToken, "C: QUIT"},
                      Outcome::Failed,
                      "POP3サーバーが接続を断りました　サーバーの応答:-ERR busy with [hidden]",
                      false},
        Pop3OAuthCase{
            "PlainConnectionToAnotherHostCarriesNoToken", "pop.example.jp", kToken,
            Capa("XOAUTH2", {"C: QUIT"}), Outcome::Failed,
            "POP3のアクセストークンを送りませんでした　pop.example.jpへの接続は暗号化されて"
            "いません(OAuth2のサインインにはSSL/TLSかSTARTTLSが必要です)",
            false},
        Pop3OAuthCase{"SecondChallengeIsCancelled", "127.0.0.1", kToken,
                      Capa("XOAUTH2", {"C~ AUTH XOAUTH2 ", "S: + " + Json(kErrorJson),
                                       "C: ", "S: + " + Json(kErrorJson), "C: *",
                                       "S: -ERR cancelled", "C: QUIT"}),
                      Outcome::TokenRefused,
                      "POP3 AUTH XOAUTH2に失敗しました　サーバーの応答:-ERR "
                      "cancelled　サーバーのエラー情報:" +
                          kErrorJson,
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses Connect rather than ConnectOver, so the host check has to run before any lookup or socket
// is attempted.
TEST(Pop3OAuthConnect, PlainConnectionToAnotherHostIsRefusedBeforeConnecting) {
    Pop3Client client;
    client.settings.host = "pop.example.invalid";  // a lookup would fail differently
    client.settings.security = Pop3Security::None;
    client.settings.username = kUser;
    client.settings.accessToken = kToken;
    // The host is neither loopback nor encrypted, so the token must be refused with the same text
    // as in the scripted case.
    const auto result = test::RunSignIn([&] { client.Connect(); });
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.what,
              "POP3のアクセストークンを送りませんでした　pop.example.invalidへの接続は暗号化されて"
              "いません(OAuth2のサインインにはSSL/TLSかSTARTTLSが必要です)");
    // A refusal before connecting leaves no session open.
    EXPECT_FALSE(client.Connected());
}

}  // namespace
}  // namespace mail
