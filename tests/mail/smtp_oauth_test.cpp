// SMTP sign-in with an OAuth2 access token against scripted servers: the
// mechanism chosen, every line on the wire, the answer to the error
// challenge, which failures mean a refused token, and that the token never
// reaches an error text or a connection that may not carry it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "jtext/jconvert.h"
#include "mail/SmtpClient.h"
#include "mail/TcpStream.h"
#include "tests/mail/oauth_test_support.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::Conversation;
using mailtest::ScriptedServer;
using test::Outcome;

// Each case sets an access token in SmtpSettings and hands SendOneMailOver a plain TCP stream to
// the script. With it goes an SmtpPeer naming the host and the security the client believes in,
// and test::RunSignIn sorts the result into an Outcome and an error text. Scripts come from Ehlo,
// which supplies the greeting and an EHLO reply listing the given AUTH mechanisms, and from
// Delivered, which appends a whole accepted send ending in QUIT. Cases that stop before the token
// goes out have tokenSent false, and then the client's lines are searched for the token too.
const std::string kUser = "joe@example.jp";
const std::string kToken = "EwBwA8l6-Token_2";
// Past RFC 4954's 12288 octets for the AUTH line with its answer.
const std::string kLongToken = std::string(9300, 'J') + ".sig";

// Greeting and EHLO listing `auth` on its AUTH line, then `rest`.
Conversation Ehlo(const std::string& auth, Conversation rest) {
    // The greeting and a three-line EHLO reply; the AUTH line is the only part that differs
    // between cases.
    Conversation steps = {"S: 220 smtp.example.jp ESMTP", "C: EHLO client.example.jp",
                          "S: 250-smtp.example.jp", "S: 250-AUTH " + auth, "S: 250 8BITMIME"};
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

// Appends what follows a successful sign-in: RSET, a one-recipient delivery with its body, and
// QUIT.
Conversation Delivered(Conversation auth) {
    const Conversation delivery = {"C: RSET",
                                   "S: 250 ok",
                                   "C: MAIL FROM:<me@x.jp>",
                                   "S: 250 ok",
                                   "C: RCPT TO:<a@x.jp>",
                                   "S: 250 ok",
                                   "C: DATA",
                                   "S: 354 go on",
                                   "C: From: me@x.jp",
                                   "C: Subject: s",
                                   "C: To: a@x.jp",
                                   "C~ Date: ",
                                   "C: X-Priority: 3",
                                   "C: X-Mailer: DremMailer 1.00.10",
                                   "C: ",
                                   "C: body",
                                   "C: .",
                                   "S: 250 queued",
                                   "C: QUIT"};
    auth.insert(auth.end(), delivery.begin(), delivery.end());
    return auth;
}

// One sign-in scenario; outcome and what are compared with what RunSignIn reports, and tokenSent
// false adds a token search over the client's lines.
struct SmtpOAuthCase {
    const char* name;
    std::string host;  // what the client believes it talks to
    // ... and whether it believes TLS is up: the connection is chosen plain
    // (SmtpSecurity::None), and a secured peer stands for TLS below it.
    bool secured;
    std::string token;
    Conversation conversation;
    Outcome outcome;
    std::string what;  // empty when the mail went out
    bool tokenSent;
};

// gtest prints a parameter through this overload, so a failure shows the case name and never the
// token held in the struct.
void PrintTo(const SmtpOAuthCase& c, std::ostream* out) {
    *out << c.name;
}

class SmtpOAuth : public ::testing::TestWithParam<SmtpOAuthCase> {};

TEST_P(SmtpOAuth, ExchangeAndOutcome) {
    const SmtpOAuthCase& c = GetParam();
    ScriptedServer server(c.conversation);
    SmtpSettings settings;
    settings.port = 587;  // what OAUTHBEARER names; the stream goes to the script
    settings.security = SmtpSecurity::None;
    settings.heloName = "client.example.jp";
    settings.username = kUser;
    // A password is set so the loop at the end can show it never reaches the wire while a token is
    // present.
    settings.password = "never-used-Pw";
    settings.accessToken = c.token;
    settings.allowPlainAuth = true;  // it widens nothing for a token
    settings.options.readTimeoutMs = 5'000;
    const auto result = test::RunSignIn([&] {
        SendOneMailOver(std::make_unique<TcpStream>("127.0.0.1", server.Port(), settings.options),
                        settings, SmtpPeer{c.host, c.secured}, "s", "a@x.jp", "me@x.jp", "body", 0);
    });
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.what, c.what);
    EXPECT_EQ(server.Finish(), "");
    // In every case the token must stay out of the error text and the server reply, even when the
    // server echoes it.
    test::ExpectNoToken({result.what, result.serverReply}, kUser, c.token);
    if (!c.tokenSent) {
        test::ExpectNoToken(server.ClientLines(), kUser, c.token);
    }
    for (const auto& line : server.ClientLines()) {
        EXPECT_EQ(line.find("never-used-Pw"), std::string::npos) << line;
    }
}

// The OAUTHBEARER answer: the n,a= header with the user, then host, port and the Bearer token,
// each ended by a 0x01 byte, with a second one closing the whole. The port is the 587 from the
// settings, not the script's real port.
const std::string kBearerAnswer = jtext::Base64Encode(
    "n,a=joe@example.jp,\x01host=smtp.example.jp\x01port=587\x01"
    "auth=Bearer " +
    kToken + "\x01\x01");
// The server sends this base64-encoded in a 334 error challenge; the error text shows it decoded
// after the reply.
const std::string kErrorJson = R"({"status":"400","schemes":"Bearer","scope":"https://mail"})";
// A 535 counts as a refused token, unlike the 454 in TemporaryFailureIsNoRefusal, which is a plain
// failure.
const std::string kRefused = "535 5.7.8 Username and Password not accepted";

INSTANTIATE_TEST_SUITE_P(
    Smtp, SmtpOAuth,
    ::testing::Values(
        SmtpOAuthCase{"XOAuth2InitialResponseWhenListed", "smtp.example.jp", true, kToken,
                      Delivered(Ehlo("LOGIN PLAIN XOAUTH2",
                                     {"C: AUTH XOAUTH2 " + test::XOAuth2Answer(kUser, kToken),
                                      "S: 235 2.7.0 Accepted"})),
                      Outcome::SignedIn, "", true},
        SmtpOAuthCase{"OAuthBearerPreferredWhereListed", "smtp.example.jp", true, kToken,
                      Delivered(Ehlo("XOAUTH2 OAUTHBEARER",
                                     {"C: AUTH OAUTHBEARER " + kBearerAnswer, "S: 235 ok"})),
                      Outcome::SignedIn, "", true},
        SmtpOAuthCase{"LongTokenAfterTheEmptyChallenge", "smtp.example.jp", true, kLongToken,
                      Delivered(Ehlo("XOAUTH2", {"C: AUTH XOAUTH2", "S: 334 ",
                                                 "C: " + test::XOAuth2Answer(kUser, kLongToken),
                                                 "S: 235 ok"})),
                      Outcome::SignedIn, "", true},
        SmtpOAuthCase{"PlainConnectionChosenToThisMachine", "127.0.0.1", false, kToken,
                      Delivered(Ehlo("XOAUTH2", {"C~ AUTH XOAUTH2 ", "S: 235 ok"})),
                      Outcome::SignedIn, "", true},
        SmtpOAuthCase{"XOAuth2ErrorChallengeAnsweredWithAnEmptyLine", "smtp.example.jp", true,
                      kToken,
                      Ehlo("XOAUTH2", {"C: AUTH XOAUTH2 " + test::XOAuth2Answer(kUser, kToken),
                                       "S: 334 " + jtext::Base64Encode(kErrorJson),
                                       "C: ", "S: " + kRefused, "C: QUIT"}),
                      Outcome::TokenRefused,
                      "SMTP AUTH XOAUTH2に失敗しました　サーバーの応答:" + kRefused +
                          "　サーバーのエラー情報:" + kErrorJson,
                      true},
        SmtpOAuthCase{"OAuthBearerErrorChallengeAnsweredWithControlA", "smtp.example.jp", true,
                      kToken,
                      Ehlo("OAUTHBEARER", {"C: AUTH OAUTHBEARER " + kBearerAnswer,
                                           "S: 334 " + jtext::Base64Encode(kErrorJson),
                                           "C: AQ==", "S: " + kRefused, "C: QUIT"}),
                      Outcome::TokenRefused,
                      "SMTP AUTH OAUTHBEARERに失敗しました　サーバーの応答:" + kRefused +
                          "　サーバーのエラー情報:" + kErrorJson,
                      true},
        SmtpOAuthCase{"TemporaryFailureIsNoRefusal", "smtp.example.jp", true, kToken,
                      Ehlo("XOAUTH2", {"C~ AUTH XOAUTH2 ",
                                       "S: 454 4.7.0 Temporary authentication failure", "C: QUIT"}),
                      Outcome::Failed,
                      "SMTP AUTH XOAUTH2に失敗しました　サーバーの応答:454 4.7.0 Temporary "
                      "authentication failure",
                      true},
        SmtpOAuthCase{
            "NoOAuthMechanismListed", "smtp.example.jp", true, kToken,
            Ehlo("PLAIN LOGIN", {"C: QUIT"}), Outcome::Failed,
            "SMTPサーバーがOAuth2のサインインに対応していません　サーバーが挙げた方式:PLAIN "
            "LOGIN",
            false},
        SmtpOAuthCase{
            "PlainConnectionToAnotherHostCarriesNoToken", "smtp.example.jp", false, kToken,
            Ehlo("XOAUTH2", {"C: QUIT"}), Outcome::Failed,
            "SMTPのアクセストークンを送りませんでした　smtp.example.jpへの接続は暗号化されて"
            "いません(OAuth2のサインインにはSSL/TLSかSTARTTLSが必要です)",
            false},
        SmtpOAuthCase{
            "TokenEchoedByTheServerIsHidden", "smtp.example.jp", true, kToken,
            Ehlo("XOAUTH2", {"C~ AUTH XOAUTH2 ", "S: 535 5.7.8 bad token " + kToken, "C: QUIT"}),
            Outcome::TokenRefused,
            "SMTP AUTH XOAUTH2に失敗しました　サーバーの応答:535 5.7.8 bad token [hidden]", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected text is the token message rather than a connection error for this host, so the
// plain-connection check comes before connecting; the outcome is Failed, not TokenRefused.
TEST(SmtpOAuthConnect, PlainConnectionToAnotherHostIsRefusedBeforeConnecting) {
    SmtpSettings settings;
    settings.security = SmtpSecurity::None;
    settings.username = kUser;
    settings.accessToken = kToken;
    const auto result = test::RunSignIn(
        [&] { SendOneMail(settings, "smtp.example.invalid", "s", "a@x.jp", "me@x.jp", "body"); });
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.what,
              "SMTPのアクセストークンを送りませんでした　smtp.example.invalidへの接続は暗号化されて"
              "いません(OAuth2のサインインにはSSL/TLSかSTARTTLSが必要です)");
}

}  // namespace
}  // namespace mail
