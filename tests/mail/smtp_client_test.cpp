// SendOneMail against scripted servers: the exchange line by line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mail/MailError.h"
#include "mail/SmtpClient.h"
#include "tests/mail/test_support.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::Conversation;
using mailtest::ScriptedServer;

// Runs SendOneMail end to end against a ScriptedServer that plays a Conversation. S: lines are the
// server's replies and C: lines the client lines the script expects next, with C~ standing where
// the client's text varies, such as the Date header. SettingsFor points the client at the script's
// port and fixes the name every script expects after EHLO or HELO. Tests build scripts with Join,
// catch the MailError a failing send throws, and end by expecting server.Finish() to return an
// empty string.
SmtpSettings SettingsFor(const ScriptedServer& server) {
    SmtpSettings settings;
    settings.port = server.Port();
    settings.heloName = "client.example.jp";
    settings.options.readTimeoutMs = 5'000;
    return settings;
}

// Concatenates the pieces in order, so a shared opening such as kGreetingAndEhlo comes before a
// test's own steps.
Conversation Join(std::initializer_list<Conversation> pieces) {
    Conversation all;
    for (const auto& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

// Greeting and EHLO opening for the delivery scripts: the reply lists no AUTH, and the next
// expected client line is RSET, before MAIL FROM.
const Conversation kGreetingAndEhlo = {"S: 220 mail.example.jp ESMTP",
                                       "C: EHLO client.example.jp",
                                       "S: 250-mail.example.jp",
                                       "S: 250-PIPELINING",
                                       "S: 250 8BITMIME",
                                       "C: RSET",
                                       "S: 250 flushed"};

TEST(SmtpTranscript, WholeExchangeWithHeadersAndDotStuffedBody) {
    ::setenv("TZ", "JST-9", 1);
    // The body's bare CRs split it into first, .dot line, an empty line and last. The trailing CR
    // adds no line, the line starting with a dot goes out with the dot doubled, and the lone dot
    // ends DATA. The To list becomes one RCPT TO per address, and the 251 reply to the second
    // counts as accepted.
    ScriptedServer server(Join({kGreetingAndEhlo,
                                {"C: MAIL FROM:<me@example.jp>",
                                 "S: 250 ok",
                                 "C: RCPT TO:<a@x.jp>",
                                 "S: 250 ok",
                                 "C: RCPT TO:<b@y.jp>",
                                 "S: 251 will forward",
                                 "C: DATA",
                                 "S: 354 go ahead",
                                 "C: From: me@example.jp",
                                 "C: Subject: =?ISO-2022-JP?B?GyRCJUYbKEI=?=",
                                 "C: To: a@x.jp, b@y.jp",
                                 "C~ Date: ",
                                 "C: X-Priority: 3",
                                 "C: X-Mailer: DremMailer 1.00.10",
                                 "C: ",
                                 "C: first",
                                 "C: ..dot line",
                                 "C: ",
                                 "C: last",
                                 "C: .",
                                 "S: 250 queued",
                                 "C: QUIT"}}));
    // Arguments after the settings are host, subject, To list, sender and body; the subject
    // arrives already encoded and is written into its header unchanged.
    SendOneMail(SettingsFor(server), "127.0.0.1",
                "=?ISO-2022-JP?B?GyRCJUYbKEI=?=", "a@x.jp, b@y.jp", "me@example.jp",
                "first\r.dot line\r\rlast\r");
    EXPECT_EQ(server.Finish(), "");
}

// The 502 to EHLO makes the client retry with HELO and the same name; the 502 to RSET does not
// stop the send.
TEST(SmtpTranscript, HeloWhenEhloIsRefused) {
    ScriptedServer server({"S: 220 old server",
                           "C: EHLO client.example.jp",
                           "S: 502 command not implemented",
                           "C: HELO client.example.jp",
                           "S: 250 hello",
                           "C: RSET",
                           "S: 502 no",
                           "C: MAIL FROM:<me@x.jp>",
                           "S: 250 ok",
                           "C: RCPT TO:<a@x.jp>",
                           "S: 250 ok",
                           "C: DATA",
                           "S: 354 go",
                           "C: From: me@x.jp",
                           "C: To: a@x.jp",
                           "C~ Date: ",
                           "C: X-Priority: 3",
                           "C: X-Mailer: DremMailer 1.00.10",
                           "C: ",
                           "C: .",
                           "S: 250 ok",
                           "C: QUIT"});
    // With an empty subject the Subject header is left out, and an empty body sends only headers,
    // the blank line and the final dot.
    SendOneMail(SettingsFor(server), "127.0.0.1", "", "a@x.jp", "me@x.jp", "");
    EXPECT_EQ(server.Finish(), "");
}

// One row per step that can fail; reply joins a multi-line reply with single spaces, as in
// SecondRecipient.
struct SmtpFailure {
    const char* name;
    Conversation conversation;
    std::string reply;  // the server's reply text
    std::string what;   // the error's text: our words, then the reply
    // The reply judged the message for its recipient (a MessageRefused with
    // this code); 0 when the session itself failed.
    int refusedCode = 0;
};

class SmtpRefusal : public ::testing::TestWithParam<SmtpFailure> {};

// Every row's script ends with C: QUIT, so the client must still send QUIT after whichever step
// was refused.
TEST_P(SmtpRefusal, SaysTheStepWithTheServersTextAndStillSendsQuit) {
    ScriptedServer server(GetParam().conversation);
    try {
        SendOneMail(SettingsFor(server), "127.0.0.1", "s", "a@x.jp, b@x.jp", "me@x.jp", "body");
        ADD_FAILURE() << "no error";
    } catch (const MailError& e) {
        EXPECT_EQ(e.what(), GetParam().what);
        EXPECT_EQ(e.serverReply(), GetParam().reply);
        // In these rows only refusals of RCPT TO, DATA and the end of data are MessageRefused; a
        // refused greeting, HELO or MAIL FROM and an unreadable reply throw a plain MailError,
        // read here as code 0.
        const auto* refused = dynamic_cast<const MessageRefused*>(&e);
        EXPECT_EQ(refused == nullptr ? 0 : refused->code(), GetParam().refusedCode);
    }
    EXPECT_EQ(server.Finish(), "");
}

// SecondRecipient shows one refused address fails the whole send: the first RCPT TO was accepted,
// yet no DATA follows. NotAnSmtpReply answers the greeting with a line lacking a three-digit code,
// which is reported with its own text before QUIT.
INSTANTIATE_TEST_SUITE_P(
    Smtp, SmtpRefusal,
    ::testing::Values(
        SmtpFailure{"Greeting",
                    {"S: 554 no service", "C: QUIT"},
                    "554 no service",
                    "SMTPサーバーが接続を断りました　サーバーの応答:554 no service"},
        SmtpFailure{"Helo",
                    {"S: 220 hi", "C: EHLO client.example.jp", "S: 500 what",
                     "C: HELO client.example.jp", "S: 501 bad name", "C: QUIT"},
                    "501 bad name",
                    "SMTP HELOに失敗しました　サーバーの応答:501 bad name"},
        SmtpFailure{"MailFrom",
                    Join({kGreetingAndEhlo,
                          {"C: MAIL FROM:<me@x.jp>", "S: 553 sender refused", "C: QUIT"}}),
                    "553 sender refused",
                    "SMTP MAIL FROMに失敗しました　サーバーの応答:553 sender refused"},
        SmtpFailure{
            "SecondRecipient",
            Join({kGreetingAndEhlo,
                  {"C: MAIL FROM:<me@x.jp>", "S: 250 ok", "C: RCPT TO:<a@x.jp>", "S: 250 ok",
                   "C: RCPT TO:<b@x.jp>", "S: 550-5.1.1 no such user",
                   "S: 550 5.1.1 try again never", "C: QUIT"}}),
            "550-5.1.1 no such user 550 5.1.1 try again never",
            "SMTP RCPT TOに失敗しました　サーバーの応答:550-5.1.1 no such user 550 5.1.1 try "
            "again never",
            550},
        SmtpFailure{
            "Data",
            Join({kGreetingAndEhlo,
                  {"C: MAIL FROM:<me@x.jp>", "S: 250 ok", "C: RCPT TO:<a@x.jp>", "S: 250 ok",
                   "C: RCPT TO:<b@x.jp>", "S: 250 ok", "C: DATA", "S: 451 try later", "C: QUIT"}}),
            "451 try later", "SMTP DATAに失敗しました　サーバーの応答:451 try later", 451},
        SmtpFailure{"EndOfData",
                    Join({kGreetingAndEhlo,
                          {"C: MAIL FROM:<me@x.jp>", "S: 250 ok", "C: RCPT TO:<a@x.jp>",
                           "S: 250 ok", "C: RCPT TO:<b@x.jp>", "S: 250 ok", "C: DATA", "S: 354 go",
                           "C~ From: ", "C~ Subject: ", "C~ To: ", "C~ Date: ", "C: X-Priority: 3",
                           "C: X-Mailer: DremMailer 1.00.10", "C: ", "C: body", "C: .",
                           "S: 554 5.7.1 message refused", "C: QUIT"}}),
                    "554 5.7.1 message refused",
                    "SMTPサーバーがメールを受け取りませんでした　サーバーの応答:554 5.7.1 message "
                    "refused",
                    554},
        SmtpFailure{"NotAnSmtpReply",
                    {"S: +OK I am POP3", "C: QUIT"},
                    "+OK I am POP3",
                    "SMTPサーバーへの接続に失敗しました　解釈できない応答です　サーバーの応答:+OK "
                    "I am POP3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmtpTimeout, SilentServerTimesOut) {
    // SILENT makes the server stop answering after EHLO, so the client's read must end by
    // time-out; the text names the step, host:port and the wait in milliseconds.
    ScriptedServer server({"S: 220 hi", "C: EHLO client.example.jp", "SILENT"});
    SmtpSettings settings = SettingsFor(server);
    // Keeps the test short; the same 300 appears in the expected text.
    settings.options.readTimeoutMs = 300;
    try {
        SendOneMail(settings, "127.0.0.1", "s", "a@x.jp", "me@x.jp", "");
        ADD_FAILURE() << "no time-out";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "SMTP EHLOに失敗しました　127.0.0.1:" + std::to_string(server.Port()) +
                      "から300ミリ秒待っても応答がありません");
    }
    EXPECT_EQ(server.Finish(), "");
}

TEST(SmtpConnect, RefusedConnectionIsAMailError) {
    SmtpSettings settings;
    // With no server on this port the connection fails, and that failure must surface as a
    // MailError; no script is involved.
    settings.port = test::UnusedPort();
    EXPECT_THROW(SendOneMail(settings, "127.0.0.1", "s", "a@x.jp", "me@x.jp", ""), MailError);
}

}  // namespace
}  // namespace mail
