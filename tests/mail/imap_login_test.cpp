// The IMAP client's login against scripted servers: which command the
// server's capabilities and the settings lead to, exactly as sent, and that
// no error lets a secret out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mail/ImapClient.h"
#include "mail/MailError.h"
#include "mail/TokenRefused.h"
#include "tests/mail/MemoryStream.h"
#include "tests/mail/imap_scripts.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::ScriptedServer;
using test::Configure;
using test::Conversation;
using test::kPlainAnswer;

// One scripted login: the whole conversation in order, the settings that differ from Configure's
// defaults, and what an error must read. The constructor's defaults describe a password login with
// no TLS and no token, so most cases give only the first three or four arguments.
struct LoginCase {
    LoginCase(const char* name, Conversation conversation, std::string what,
              std::string serverReply = "", std::string password = "secret",
              ImapSecurity security = ImapSecurity::None,
              std::optional<std::string> token = std::nullopt)
        : name(name),
          conversation(std::move(conversation)),
          what(std::move(what)),
          serverReply(std::move(serverReply)),
          password(std::move(password)),
          security(security),
          token(std::move(token)) {}

    // Returned by the instantiation's name generator, so each case needs a distinct name that is a
    // valid test identifier.
    const char* name;
    Conversation conversation;  // the whole session; one that logs in ends with LOGOUT
    std::string what;           // the error, "" when the login works
    // Expected MailError::serverReply(): the server's words without their tag. It is empty when
    // the client refused on its own, as with LOGINDISABLED and no PLAIN, or STARTTLS not offered.
    std::string serverReply;
    // Overrides Configure's password. Quotes, backslashes, line ends and 8-bit bytes here decide
    // between a quoted string and a literal.
    std::string password;
    ImapSecurity security;
    // With a token set, the login goes by XOAUTH2 or OAUTHBEARER. If neither is offered,
    // TokenServerWithoutOAuth expects only LOGOUT and an error, with no fall back to the password.
    std::optional<std::string> token;
};

class ImapLoginTest : public ::testing::TestWithParam<LoginCase> {};

// Runs one case against a server that follows the script line by line. Success means connecting,
// staying connected, and disconnecting with the LOGOUT that every working script ends with.
TEST_P(ImapLoginTest, SendsExactlyTheScriptAndNoSecretComesBack) {
    const LoginCase& c = GetParam();
    ScriptedServer server(c.conversation);
    ImapClient client;
    // Configure points the client at the scripted server with user joe, password secret and no
    // TLS. The next lines then apply the case's own values over those.
    Configure(client, server);
    client.settings.password = c.password;
    client.settings.security = c.security;
    client.settings.accessToken = c.token;
    // An empty expected error picks the success path.
    if (c.what.empty()) {
        client.Connect();
        EXPECT_TRUE(client.Connected());
        client.Disconnect();
    } else {
        try {
            client.Connect();
            ADD_FAILURE() << "logged in";
        } catch (const CertificateError& error) {
            ADD_FAILURE() << "not a certificate problem: " << error.what();
        } catch (const MailError& error) {
            // The message and the bare server reply are both compared whole. An error that drops
            // the server's words, or adds anything, fails here as well as in the search below.
            EXPECT_EQ(error.what(), c.what);
            EXPECT_EQ(error.serverReply(), c.serverReply);
            // Searches both texts for each secret the case could have sent: the password, the
            // PLAIN answer built from joe and secret, and the token. value_or keeps the needle
            // non-empty when there is no token, because find with an empty string returns 0 and
            // would fail the check.
            for (const std::string& secret :
                 {c.password, std::string(kPlainAnswer), c.token.value_or("\x01")}) {
                // In EchoedSecretsAreHidden the server repeats the password both raw and
                // backslash-escaped as sent in quotes, and both forms must come back as [hidden].
                EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos) << secret;
                EXPECT_EQ(error.serverReply().find(secret), std::string::npos) << secret;
            }
        }
        // Apart from the BYE greeting, every failing script still ends with LOGOUT, so the client
        // closes the session itself before reporting that it is not connected.
        EXPECT_FALSE(client.Connected());
    }
    // What the scripted server saw must match the script exactly, so its Finish text must be
    // empty.
    EXPECT_EQ(server.Finish(), "");
}

// AUTH=PLAIN without SASL-IR: the client must send AUTHENTICATE PLAIN alone, then answer the
// server's + challenge with the encoded credentials on a line of their own.
const char* const kPlainOnly = "S: * OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready";
// Only CRAM-MD5 is listed, so cases with this greeting expect the client to use LOGIN with quoted
// strings or literals.
const char* const kNoPlain = "S: * OK [CAPABILITY IMAP4rev1 AUTH=CRAM-MD5] ready";

// Tags count up from V1 within each script. In LoginSendsALiteralAfterTheGoAhead the 13-byte
// password (pw, CR LF, V9 LOGOUT: 2+2+9) reaches the server as two lines, so V9 LOGOUT there is
// password bytes, not a command. In LiteralRefusedBeforeItsBytes a NO in place of the go-ahead
// means the six bytes are never sent. In ChallengeAfterPlainIsCancelled a second challenge is
// answered with *. In Rev2IsEnabled a BAD answer to ENABLE still leaves the login working.
INSTANTIATE_TEST_SUITE_P(
    Imap, ImapLoginTest,
    ::testing::Values(
        LoginCase{"PlainWithInitialResponse",
                  {"S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=PLAIN] ready",
                   std::string("C: V1 AUTHENTICATE PLAIN ") + kPlainAnswer,
                   "S: V1 OK [CAPABILITY IMAP4rev1 IDLE] Logged in", "C: V2 LOGOUT"},
                  ""},
        LoginCase{"PlainAfterAnEmptyChallengeAndCapabilitiesAskedAfter",
                  {kPlainOnly, "C: V1 AUTHENTICATE PLAIN", "S: + ",
                   std::string("C: ") + kPlainAnswer, "S: V1 OK Logged in", "C: V2 CAPABILITY",
                   "S: * CAPABILITY IMAP4rev1 IDLE", "S: V2 OK", "C: V3 LOGOUT"},
                  ""},
        LoginCase{"CapabilitiesAskedWhenTheGreetingHasNone",
                  {"S: * OK hello", "C: V1 CAPABILITY", "S: * CAPABILITY IMAP4rev1", "S: V1 OK",
                   "C: V2 LOGIN \"joe\" \"secret\"", "S: V2 OK [CAPABILITY IMAP4rev1] in",
                   "C: V3 LOGOUT"},
                  ""},
        LoginCase{"LoginQuotesWhatItSends",
                  {kNoPlain, "C: V1 LOGIN \"joe\" \"a\\\"b\\\\c d\"", "S: V1 OK [CAPABILITY X] in",
                   "C: V2 LOGOUT"},
                  "",
                  "",
                  "a\"b\\c d"},
        // A line end inside the password would end the command: it goes as a
        // literal, after the server's go-ahead.
        LoginCase{"LoginSendsALiteralAfterTheGoAhead",
                  {kNoPlain, "C: V1 LOGIN \"joe\" {13}", "S: + go ahead", "C: pw", "C: V9 LOGOUT",
                   "S: V1 OK [CAPABILITY X] in", "C: V2 LOGOUT"},
                  "",
                  "",
                  "pw\r\nV9 LOGOUT"},
        LoginCase{"NonSynchronisingLiteralWithLiteralPlus",
                  {"S: * OK [CAPABILITY IMAP4rev1 LITERAL+] ready", "C: V1 LOGIN \"joe\" {6+}",
                   "C: \xe7\xa7\x98\xe5\xaf\x86", "S: V1 OK [CAPABILITY X] in", "C: V2 LOGOUT"},
                  "",
                  "",
                  "\xe7\xa7\x98\xe5\xaf\x86"},
        LoginCase{"LiteralRefusedBeforeItsBytes",
                  {kNoPlain, "C: V1 LOGIN \"joe\" {6}", "S: V1 NO [CANNOT] no 8-bit here",
                   "C: V2 LOGOUT"},
                  "IMAP LOGINに失敗しました　サーバーの応答:NO [CANNOT] no 8-bit here",
                  "NO [CANNOT] no 8-bit here",
                  "\xe7\xa7\x98\xe5\xaf\x86"},
        LoginCase{"LoginDisabledWithoutPlainSendsNoPassword",
                  {"S: * OK [CAPABILITY IMAP4rev1 LOGINDISABLED] ready", "C: V1 LOGOUT"},
                  "IMAPのログインをしませんでした　サーバーがLOGINを受け付けず(LOGINDISABLED)、"
                  "AUTHENTICATE PLAINにも対応していません",
                  ""},
        LoginCase{"LoginDisabledButPlainListed",
                  {"S: * OK [CAPABILITY IMAP4rev1 LOGINDISABLED AUTH=PLAIN SASL-IR] ready",
                   std::string("C: V1 AUTHENTICATE PLAIN ") + kPlainAnswer,
                   "S: V1 OK [CAPABILITY X] in", "C: V2 LOGOUT"},
                  ""},
        LoginCase{
            "WrongPassword",
            {kPlainOnly, "C: V1 AUTHENTICATE PLAIN", "S: +", std::string("C: ") + kPlainAnswer,
             "S: V1 NO [AUTHENTICATIONFAILED] Authentication failed.", "C: V2 LOGOUT"},
            "IMAP AUTHENTICATE PLAINに失敗しました　サーバーの応答:NO "
            "[AUTHENTICATIONFAILED] Authentication failed.",
            "NO [AUTHENTICATIONFAILED] Authentication failed."},
        LoginCase{"EchoedSecretsAreHidden",
                  {kNoPlain, "C: V1 LOGIN \"joe\" \"se\\\\cret\"",
                   "S: V1 NO no user joe with se\\\\cret or se\\cret", "C: V2 LOGOUT"},
                  "IMAP LOGINに失敗しました　サーバーの応答:NO no user joe with [hidden] or "
                  "[hidden]",
                  "NO no user joe with [hidden] or [hidden]",
                  "se\\cret"},
        LoginCase{
            "ChallengeAfterPlainIsCancelled",
            {kPlainOnly, "C: V1 AUTHENTICATE PLAIN", "S: + ", std::string("C: ") + kPlainAnswer,
             "S: + what?", "C: *", "S: V1 BAD cancelled", "C: V2 LOGOUT"},
            "IMAP AUTHENTICATE PLAINに失敗しました　サーバーの応答:BAD cancelled",
            "BAD cancelled"},
        LoginCase{"GreetingBye",
                  {"S: * BYE too many connections"},
                  "IMAPサーバーが接続を断りました　サーバーの応答:* BYE too many connections",
                  "* BYE too many connections"},
        LoginCase{"StartTlsNotOfferedSendsNothing",
                  {kPlainOnly, "C: V1 LOGOUT"},
                  "IMAP STARTTLSに失敗しました　サーバーがSTARTTLSに対応していません",
                  "",
                  "secret",
                  ImapSecurity::StartTls},
        LoginCase{"StartTlsRefused",
                  {"S: * OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready", "C: V1 STARTTLS",
                   "S: V1 BAD not now", "C: V2 LOGOUT"},
                  "IMAP STARTTLSに失敗しました　サーバーの応答:BAD not now",
                  "BAD not now",
                  "secret",
                  ImapSecurity::StartTls},
        // A greeting that says the session is logged in already leaves no
        // way to TLS: such a session is not continued in the clear.
        LoginCase{"PreauthWhereStartTlsWasAsked",
                  {"S: * PREAUTH [CAPABILITY IMAP4rev1 STARTTLS] welcome", "C: V1 LOGOUT"},
                  "IMAP STARTTLSに失敗しました　サーバーがログイン済みとして挨拶したため"
                  "TLSを始められません　サーバーの応答:* PREAUTH [CAPABILITY IMAP4rev1 "
                  "STARTTLS] welcome",
                  "* PREAUTH [CAPABILITY IMAP4rev1 STARTTLS] welcome",
                  "secret",
                  ImapSecurity::StartTls},
        LoginCase{"PreauthWithoutSecurityAsked",
                  {"S: * PREAUTH welcome", "C: V1 CAPABILITY", "S: * CAPABILITY IMAP4rev1",
                   "S: V1 OK", "C: V2 LOGOUT"},
                  ""},
        LoginCase{"Rev2IsEnabled",
                  {"S: * OK [CAPABILITY IMAP4rev1 IMAP4rev2 AUTH=PLAIN] ready",
                   "C: V1 AUTHENTICATE PLAIN " + std::string(kPlainAnswer),
                   "S: V1 OK [CAPABILITY IMAP4rev1 IMAP4rev2] in", "C: V2 ENABLE IMAP4rev2",
                   "S: V2 BAD no", "C: V3 LOGOUT"},
                  ""},
        LoginCase{"XOAuth2WithInitialResponse",
                  {"S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2] ready",
                   "C: V1 AUTHENTICATE XOAUTH2 "
                   "dXNlcj1qb2UBYXV0aD1CZWFyZXIgeWEyOS50b2tlbgEB",
                   "S: V1 OK [CAPABILITY X] in", "C: V2 LOGOUT"},
                  "",
                  "",
                  "secret",
                  ImapSecurity::None,
                  "ya29.token"},
        LoginCase{"RefusedTokenAfterTheErrorExchange",
                  {"S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2] ready",
                   "C~ V1 AUTHENTICATE XOAUTH2 ",
                   "S: + eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiQmVhcmVyIn0=", "C: ",
                   "S: V1 NO [AUTHENTICATIONFAILED] Invalid credentials (Failure)", "C: V2 LOGOUT"},
                  "IMAP AUTHENTICATE XOAUTH2に失敗しました　サーバーの応答:NO "
                  "[AUTHENTICATIONFAILED] Invalid credentials (Failure)　サーバーのエラー情報:"
                  "{\"status\":\"401\",\"schemes\":\"Bearer\"}",
                  "NO [AUTHENTICATIONFAILED] Invalid credentials (Failure)",
                  "secret",
                  ImapSecurity::None,
                  "ya29.token"},
        LoginCase{
            "TokenServerWithoutOAuth",
            {kNoPlain, "C: V1 LOGOUT"},
            "IMAPサーバーがOAuth2のサインインに対応していません　サーバーの応答:AUTH=CRAM-MD5",
            "",
            "secret",
            ImapSecurity::None,
            "ya29.token"}),
    [](const auto& info) { return std::string(info.param.name); });

// OAUTHBEARER refused with an EXPIRED code: Connect must throw TokenRefused, and the script shows
// LOGOUT still being sent afterwards.
TEST(ImapLogin, ARefusedTokenIsATokenRefused) {
    ScriptedServer server({"S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=OAUTHBEARER] ready",
                           "C~ V1 AUTHENTICATE OAUTHBEARER ", "S: V1 NO [EXPIRED] expired",
                           "C: V2 LOGOUT"});
    ImapClient client;
    Configure(client, server);
    client.settings.accessToken = "tok";
    EXPECT_THROW(client.Connect(), TokenRefused);
    EXPECT_EQ(server.Finish(), "");
}

// The same refusal with an UNAVAILABLE code concerns the server rather than the token, so a
// general MailError carrying the NO line is expected.
TEST(ImapLogin, ABusyServerIsNoTokenRefused) {
    ScriptedServer server({"S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2] ready",
                           "C~ V1 AUTHENTICATE XOAUTH2 ", "S: V1 NO [UNAVAILABLE] try later",
                           "C: V2 LOGOUT"});
    ImapClient client;
    Configure(client, server);
    client.settings.accessToken = "tok";
    try {
        client.Connect();
        ADD_FAILURE() << "logged in";
    } catch (const TokenRefused&) {
        ADD_FAILURE() << "the token was not what the server refused";
    } catch (const MailError& error) {
        EXPECT_EQ(error.serverReply(), "NO [UNAVAILABLE] try later");
    }
    EXPECT_EQ(server.Finish(), "");
}

// Neither a password nor a token crosses a network without TLS; to this
// machine a plain connection chosen on purpose may carry them.
TEST(ImapLogin, NoSecretInTheClearToAnotherMachine) {
    // Both PLAIN and XOAUTH2 are offered, and the greeting already carries the list, so only the
    // client's own rule can keep it from sending.
    const std::string greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN AUTH=XOAUTH2] ready\r\n";
    // Runs once with the password alone and once with a token set, each over a fresh stream. The
    // error's opening words must name which kind of secret was held back.
    for (const bool token : {false, true}) {
        auto stream = std::make_unique<test::MemoryStream>(greeting, 4096);
        ImapClient client;
        client.settings.host = "imap.example.jp";
        client.settings.username = "joe";
        client.settings.password = "secret";
        client.settings.security = ImapSecurity::None;
        if (token) {
            client.settings.accessToken = "tok";
        }
        try {
            client.ConnectOver(std::move(stream));
            ADD_FAILURE() << "logged in";
        } catch (const MailError& error) {
            const std::string what = error.what();
            EXPECT_TRUE(what.starts_with(token ? "IMAPのアクセストークンを送りませんでした"
                                               : "IMAPのパスワードを送りませんでした"))
                << what;
        }
    }
}

}  // namespace
}  // namespace mail
