// SMTP authentication against scripted servers: the mechanism chosen, each
// exchange line by line, the failures and their texts, and that the password
// goes nowhere but into the AUTH lines.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "jtext/jconvert.h"
#include "mail/MailError.h"
#include "mail/SmtpClient.h"
#include "mail/TcpStream.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::Conversation;
using mailtest::ScriptedServer;

// Concatenates conversation pieces in the order given, so a script reads top to bottom as the
// exchange happens.
Conversation Join(std::initializer_list<Conversation> pieces) {
    Conversation all;
    for (const auto& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

// Greeting and EHLO, the server listing `extensions` after its name.
Conversation Ehlo(std::initializer_list<std::string> extensions) {
    // The server's reply is multi-line: each extension is a "250-" continuation line, and the
    // closing "250 8BITMIME" with a space ends it. For example, Ehlo({"AUTH PLAIN"}) gives five
    // steps.
    Conversation steps = {"S: 220 mail.example.jp ESMTP", "C: EHLO client.example.jp",
                          "S: 250-mail.example.jp"};
    for (const auto& extension : extensions) {
        steps.push_back("S: 250-" + extension);
    }
    steps.push_back("S: 250 8BITMIME");
    return steps;
}

// The steps after authentication: the client first sends RSET, then the envelope, headers, body
// and the lone dot. The Date header's value depends on the clock, so its step is written with C~
// and the header name only.
const Conversation kDelivery = {"C: RSET",
                                "S: 250 flushed",
                                "C: MAIL FROM:<me@x.jp>",
                                "S: 250 ok",
                                "C: RCPT TO:<a@x.jp>",
                                "S: 250 ok",
                                "C: DATA",
                                "S: 354 go ahead",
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

// The shared start of the error text for every case where the client finds no mechanism it may
// use.
const char kNoMethod[] = "SMTPサーバーに使える認証方式がありません";

// One scripted exchange together with the exact error text and server reply it must produce; empty
// strings mean the send succeeded.
struct AuthCase {
    const char* name;
    std::string user;
    std::string password;
    // Passed as the peer host, separately from the real address, so the decision to send a
    // password depends only on this field and on secured.
    std::string host;  // who the client believes it talks to
    bool secured;
    // Lets the password go over an unencrypted connection to a host that is not this machine.
    bool allowPlainAuth;
    Conversation conversation;
    std::string what;         // empty: the mail goes out
    std::string serverReply;  // of the error
    bool secretSent;          // the script has the password on the wire
};

// Google Test prints parameters with this function; printing only the name keeps passwords and
// scripts out of failure output.
void PrintTo(const AuthCase& c, std::ostream* out) {
    *out << c.name;
}

class SmtpAuth : public ::testing::TestWithParam<AuthCase> {};

// Connects a plain TcpStream to the scripted server and sends one mail, handing the client the
// case's peer rather than the real address.
TEST_P(SmtpAuth, ExchangeAndOutcome) {
    const AuthCase& c = GetParam();
    ScriptedServer server(c.conversation);
    SmtpSettings settings;
    settings.port = server.Port();
    settings.heloName = "client.example.jp";
    settings.username = c.user;
    settings.password = c.password;
    settings.allowPlainAuth = c.allowPlainAuth;
    settings.options.readTimeoutMs = 5'000;
    std::string what;
    std::string serverReply;
    // Only MailError is caught. A successful send leaves what and serverReply empty, which matches
    // the cases whose expected strings are empty.
    try {
        SendOneMailOver(std::make_unique<TcpStream>("127.0.0.1", server.Port(), settings.options),
                        settings, SmtpPeer{c.host, c.secured}, "s", "a@x.jp", "me@x.jp", "body", 0);
    } catch (const MailError& e) {
        what = e.what();
        serverReply = e.serverReply();
    }
    EXPECT_EQ(what, c.what);
    EXPECT_EQ(serverReply, c.serverReply);
    // An empty result from Finish is expected in every case, whether or not the mail went out.
    EXPECT_EQ(server.Finish(), "");
    // An empty password would make every find below return 0, so these checks run only when there
    // is a password.
    if (!c.password.empty()) {
        // Both the plain password and its base64 form are checked, since LOGIN sends the password
        // base64-encoded on its own line.
        const std::string encoded = jtext::Base64Encode(c.password);
        for (const auto& text : {what, serverReply}) {
            EXPECT_EQ(text.find(c.password), std::string::npos) << text;
            EXPECT_EQ(text.find(encoded), std::string::npos) << text;
        }
        // When the script never carries the password, no line the client sent may contain it in
        // either form.
        if (!c.secretSent) {
            for (const auto& line : server.ClientLines()) {
                EXPECT_EQ(line.find(c.password), std::string::npos) << line;
                EXPECT_EQ(line.find(encoded), std::string::npos) << line;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Smtp, SmtpAuth,
    ::testing::Values(
        // "\0user\0pass" in base64, as the initial response.
        AuthCase{"PlainWhenListed", "user", "pass", "127.0.0.1", false, false,
                 Join({Ehlo({"AUTH LOGIN PLAIN", "SIZE 1000"}),
                       {"C: AUTH PLAIN AHVzZXIAcGFzcw==", "S: 235 2.7.0 Authentication successful"},
                       kDelivery}),
                 "", "", true},
        AuthCase{"LoginWithItsPrompts", "user", "pass", "localhost", false, false,
                 Join({Ehlo({"AUTH LOGIN"}),
                       {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6",
                        "C: dXNlcg==", "S: 334 UGFzc3dvcmQ6", "C: cGFzcw==", "S: 235 ok"},
                       kDelivery}),
                 "", "", true},
        // RFC 2195's example: "tim b913a602c7eda7a495b4e6e7334d3890".
        AuthCase{"CramMd5FirstWhenListedLast", "tim", "tanstaaftanstaaf", "127.0.0.1", false, false,
                 Join({Ehlo({"AUTH PLAIN LOGIN CRAM-MD5"}),
                       {"C: AUTH CRAM-MD5",
                        "S: 334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+",
                        "C: dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw", "S: 235 ok"},
                       kDelivery}),
                 "", "", true},
        AuthCase{"LowerCaseOldStyleList", "user", "pass", "::1", false, false,
                 Join({Ehlo({"auth=login"}),
                       {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6",
                        "C: dXNlcg==", "S: 334 UGFzc3dvcmQ6", "C: cGFzcw==", "S: 235 ok"},
                       kDelivery}),
                 "", "", true},
        AuthCase{"SecuredPrefersPlainToCramMd5", "user", "pass", "smtp.example.com", true, false,
                 Join({Ehlo({"AUTH CRAM-MD5 LOGIN PLAIN"}),
                       {"C: AUTH PLAIN AHVzZXIAcGFzcw==", "S: 235 ok"},
                       kDelivery}),
                 "", "", true},
        AuthCase{"PlainConnectionAllowedOnPurpose", "user", "pass", "smtp.example.com", false, true,
                 Join({Ehlo({"AUTH PLAIN"}),
                       {"C: AUTH PLAIN AHVzZXIAcGFzcw==", "S: 235 ok"},
                       kDelivery}),
                 "", "", true},
        AuthCase{"NoUserNoAuthEvenWhenListed", "", "s3cret-Pw", "smtp.example.com", false, false,
                 Join({Ehlo({"AUTH PLAIN LOGIN"}), kDelivery}), "", "", false},
        AuthCase{"WrongPasswordPlain", "user", "s3cret-Pw", "127.0.0.1", false, false,
                 Join({Ehlo({"AUTH PLAIN"}),
                       {"C: AUTH PLAIN AHVzZXIAczNjcmV0LVB3",
                        "S: 535 5.7.8 Authentication credentials invalid", "C: QUIT"}}),
                 "SMTP AUTH PLAINに失敗しました　サーバーの応答:535 5.7.8 Authentication "
                 "credentials invalid",
                 "535 5.7.8 Authentication credentials invalid", true},
        AuthCase{"WrongPasswordLogin", "user", "s3cret-Pw", "127.0.0.1", false, false,
                 Join({Ehlo({"AUTH LOGIN"}),
                       {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: dXNlcg==",
                        "S: 334 UGFzc3dvcmQ6", "C: czNjcmV0LVB3", "S: 535-5.7.8 Username and",
                        "S: 535 5.7.8 Password not accepted", "C: QUIT"}}),
                 "SMTP AUTH LOGINに失敗しました　サーバーの応答:535-5.7.8 Username and 535 5.7.8 "
                 "Password not accepted",
                 "535-5.7.8 Username and 535 5.7.8 Password not accepted", true},
        AuthCase{"WrongPasswordCramMd5", "tim", "wrong-Pw", "127.0.0.1", false, false,
                 Join({Ehlo({"AUTH CRAM-MD5"}),
                       {"C: AUTH CRAM-MD5",
                        "S: 334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+",
                        "C~ dGlt", "S: 535 authentication failed", "C: QUIT"}}),
                 "SMTP AUTH CRAM-MD5に失敗しました　サーバーの応答:535 authentication failed",
                 "535 authentication failed", true},
        AuthCase{
            "ServerEchoingTheSecretIsHidden", "user", "s3cret-Pw", "127.0.0.1", false, false,
            Join({Ehlo({"AUTH PLAIN"}),
                  {"C: AUTH PLAIN AHVzZXIAczNjcmV0LVB3",
                   "S: 535 cannot take AHVzZXIAczNjcmV0LVB3 (s3cret-Pw)", "C: QUIT"}}),
            "SMTP AUTH PLAINに失敗しました　サーバーの応答:535 cannot take [hidden] ([hidden])",
            "535 cannot take [hidden] ([hidden])", true},
        AuthCase{
            "ServerAsksForMoreIsCancelled", "user", "pass", "127.0.0.1", false, false,
            Join({Ehlo({"AUTH PLAIN"}),
                  {"C: AUTH PLAIN AHVzZXIAcGFzcw==", "S: 334 more please", "C: *", "C: QUIT"}}),
            "SMTP AUTH PLAINに失敗しました　サーバーの応答:334 more please", "334 more please",
            true},
        AuthCase{
            "MechanismRefused", "user", "s3cret-Pw", "127.0.0.1", false, false,
            Join({Ehlo({"AUTH LOGIN"}),
                  {"C: AUTH LOGIN", "S: 504 5.5.4 Unrecognized authentication type", "C: QUIT"}}),
            "SMTP AUTH LOGINに失敗しました　サーバーの応答:504 5.5.4 Unrecognized authentication "
            "type",
            "504 5.5.4 Unrecognized authentication type", false},
        AuthCase{
            "ChallengeNotBase64", "tim", "s3cret-Pw", "127.0.0.1", false, false,
            Join({Ehlo({"AUTH CRAM-MD5"}),
                  {"C: AUTH CRAM-MD5", "S: 334 <not base64>", "C: *", "C: QUIT"}}),
            "SMTP AUTH CRAM-MD5に失敗しました　サーバーのチャレンジが空か、base64ではありません"
            "　サーバーの応答:334 <not base64>",
            "334 <not base64>", false},
        AuthCase{
            "ChallengeMissing", "tim", "s3cret-Pw", "127.0.0.1", false, false,
            Join({Ehlo({"AUTH CRAM-MD5"}), {"C: AUTH CRAM-MD5", "S: 334", "C: *", "C: QUIT"}}),
            "SMTP AUTH CRAM-MD5に失敗しました　サーバーのチャレンジが空か、base64ではありません"
            "　サーバーの応答:334",
            "334", false},
        AuthCase{"NoMechanismWeSpeak", "user", "s3cret-Pw", "127.0.0.1", false, false,
                 Join({Ehlo({"AUTH GSSAPI DIGEST-MD5"}), {"C: QUIT"}}),
                 std::string(kNoMethod) + "　サーバーが挙げた方式:GSSAPI DIGEST-MD5",
                 "250-mail.example.jp 250-AUTH GSSAPI DIGEST-MD5 250 8BITMIME", false},
        AuthCase{"NoAuthListed", "user", "s3cret-Pw", "127.0.0.1", false, false,
                 Join({Ehlo({"SIZE 1000"}), {"C: QUIT"}}),
                 std::string(kNoMethod) + "　サーバーが挙げた方式:なし",
                 "250-mail.example.jp 250-SIZE 1000 250 8BITMIME", false},
        AuthCase{"EhloRefused",
                 "user",
                 "s3cret-Pw",
                 "127.0.0.1",
                 false,
                 false,
                 {"S: 220 old server", "C: EHLO client.example.jp",
                  "S: 502 command not implemented", "C: QUIT"},
                 std::string(kNoMethod) +
                     "(EHLOを断られました)　サーバーの応答:502 command not implemented",
                 "502 command not implemented",
                 false},
        AuthCase{
            "PlainConnectionToAnotherHostRefused", "user", "s3cret-Pw", "smtp.example.com", false,
            false, Join({Ehlo({"AUTH CRAM-MD5 PLAIN LOGIN"}), {"C: QUIT"}}),
            "SMTPのパスワードを送りませんでした　smtp.example.comへの接続は暗号化されておらず、"
            "サーバーはこのコンピューターにありません(接続の保護にSSL/TLSかSTARTTLSを選んで"
            "ください)",
            "", false},
        AuthCase{"UnknownPeerRefused", "user", "s3cret-Pw", "", false, false,
                 Join({Ehlo({"AUTH PLAIN"}), {"C: QUIT"}}),
                 "SMTPのパスワードを送りませんでした　サーバーへの接続は暗号化されておらず、"
                 "サーバーはこのコンピューターにありません(接続の保護にSSL/TLSかSTARTTLSを選んで"
                 "ください)",
                 "", false},
        AuthCase{
            "NulInUserName", std::string("us\0er", 5), "s3cret-Pw", "127.0.0.1", false, false,
            Join({Ehlo({"AUTH PLAIN"}), {"C: QUIT"}}),
            "SMTP AUTH PLAINをしませんでした　ユーザーIDかパスワードにNULバイトが含まれています",
            "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The overload without a peer knows nothing of the host: no password goes.
TEST(SmtpAuthPeer, UnknownPeerOverloadSendsNoPassword) {
    // The script offers AUTH PLAIN but expects QUIT right after EHLO, so any AUTH line breaks it.
    ScriptedServer server(Join({Ehlo({"AUTH PLAIN"}), {"C: QUIT"}}));
    SmtpSettings settings;
    settings.heloName = "client.example.jp";
    settings.username = "user";
    settings.password = "s3cret-Pw";
    settings.options.readTimeoutMs = 5'000;
    // This overload takes no peer, so the host is unknown; the password is held back and the send
    // fails with MailError.
    EXPECT_THROW(
        SendOneMailOver(std::make_unique<TcpStream>("127.0.0.1", server.Port(), settings.options),
                        settings, "s", "a@x.jp", "me@x.jp", "body", 0),
        MailError);
    EXPECT_EQ(server.Finish(), "");
}

// SendOneMail takes the host it connects to as the peer: 127.0.0.1 is this
// machine, so the password may go without TLS.
TEST(SmtpAuthPeer, SendOneMailToLoopbackAuthenticates) {
    // Unlike the peerless overload, this script expects AUTH PLAIN and a full delivery.
    ScriptedServer server(
        Join({Ehlo({"AUTH PLAIN"}), {"C: AUTH PLAIN AHVzZXIAcGFzcw==", "S: 235 ok"}, kDelivery}));
    SmtpSettings settings;
    settings.port = server.Port();
    settings.heloName = "client.example.jp";
    settings.username = "user";
    settings.password = "pass";
    settings.options.readTimeoutMs = 5'000;
    // The host given here is used both to connect and as the peer, and since it is loopback the
    // password may go without TLS.
    SendOneMail(settings, "127.0.0.1", "s", "a@x.jp", "me@x.jp", "body");
    EXPECT_EQ(server.Finish(), "");
}

}  // namespace
}  // namespace mail
