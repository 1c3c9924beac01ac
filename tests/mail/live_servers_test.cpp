// The POP3 and SMTP clients against Dovecot and the SMTP catcher of the
// mail_servers fixture. Each test has its own mailbox and recipients.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "mail/MailError.h"
#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"
#include "tests/mail/test_support.h"
#include "tests/servers/MailServers.h"

namespace mail {
namespace {

using mailtest::MailServers;
using test::Sjis;

// Fixture for the tests against the running servers; the host, ports and POP3 password come from
// servers_, and each test makes its own client from them.
class LiveServers : public ::testing::Test {
protected:
    // Fixes the zone nine hours east of UTC, so that a received Date of 00:15 +0000 reads back as
    // 09:15 local, and the Date line the SMTP client writes ends in " +0900".
    void SetUp() override {
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
    }
    // Points a POP3 client at the fixture's server as `user`; the 10,000 ms read timeout bounds
    // how long a silent server can block a test.
    void Configure(Pop3Client& client, const std::string& user) const {
        client.settings.host = servers_.pop3Host;
        client.settings.port = servers_.pop3Port;
        client.settings.username = user;
        client.settings.password = servers_.pop3Password;
        client.settings.options.readTimeoutMs = 10'000;
    }
    // Settings carry only the port and timeout; the host goes to SendOneMail separately, and
    // username and password stay unset unless an AUTH test fills them in.
    SmtpSettings Smtp() const {
        SmtpSettings settings;
        settings.port = servers_.smtpPort;
        settings.options.readTimeoutMs = 10'000;
        return settings;
    }

    // Built once per fixture object, and gtest makes a new fixture for each test.
    MailServers servers_ = MailServers::FromEnvironment();
};

// A Japanese mail as a handset sends it: JIS subject and name, base64 body.
const std::string kJapaneseMail =
    "From: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= <taro@example.jp>\r\n"
    "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n"
    "Date: Tue, 5 Mar 2024 00:15:00 +0000\r\n"
    "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "GyRCJUYlOSVIGyhC\r\n";

TEST_F(LiveServers, Pop3RetrievesSeededJapaneseMailAndDeleteTakesEffectOnQuit) {
    const std::string user = MailServers::UniqueName("pop3");
    // Seeding order gives the message numbers: the Japanese mail is 1 and the dot line mail is 2.
    servers_.Seed(user, kJapaneseMail);
    servers_.Seed(user, "Subject: second\r\n\r\n.starts with a dot\r\n");

    Pop3Client client;
    Configure(client, user);
    client.Connect();
    // ASSERT, because Retrieve(1) and Retrieve(2) below need both messages.
    ASSERT_EQ(client.CheckMessages(), 2);
    const Message first = client.Retrieve(1);
    EXPECT_EQ(first.subject, Sjis("テスト"));
    EXPECT_EQ(first.SenderText(), Sjis("\"テスト\" <taro@example.jp>"));
    // The header says 00:15 at +0000; nine hours later in the zone set by SetUp is 09:15 the same
    // day.
    EXPECT_EQ(first.date.Stamp(), "20240305091500");
    ASSERT_EQ(first.parts.size(), 1U);
    // The part holds the base64-decoded bytes still in their own charset; only the subject and
    // sender go through Sjis.
    EXPECT_EQ(first.parts[0].content, "\x1B$B%F%9%H\x1B(B");
    // The server sends the line dot-stuffed, so this shows the client removing the extra leading
    // dot.
    EXPECT_EQ(client.Retrieve(2).bodyLines, std::vector<std::string>{".starts with a dot"});

    client.Delete(1);
    EXPECT_EQ(servers_.MailboxMessages(user).size(), 2U);  // only marked until QUIT
    client.Disconnect();
    // Dovecot expunges after it has read QUIT; our client does not wait for it.
    // Meanwhile it renames files inside the maildir, so one listing can miss
    // one of them: wait for the listing that shows the expunge done.
    std::vector<std::string> left;
    // Up to 200 listings 25 ms apart, about five seconds in all, before giving up.
    for (int i = 0; i < 200; ++i) {
        left = servers_.MailboxMessages(user);
        // A single file in the listing is not enough; it must be the second message, since a
        // listing taken mid-rename can also show one file.
        if (left.size() == 1 && left[0].starts_with("Subject: second")) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // After the loop `left` holds the last listing, so a timeout fails here and shows what was
    // left.
    ASSERT_EQ(left.size(), 1U);
    EXPECT_TRUE(left[0].starts_with("Subject: second"));
}

TEST_F(LiveServers, Pop3WrongPasswordIsALoginError) {
    Pop3Client client;
    Configure(client, MailServers::UniqueName("pop3"));
    // Set after Configure, so it replaces the fixture's password.
    client.settings.password = "wrong";
    try {
        client.Connect();
        // Reached only if Connect returned without throwing.
        ADD_FAILURE() << "logged in";
    } catch (const MailError& e) {
        EXPECT_TRUE(e.serverReply().starts_with("-ERR")) << e.what();
        // Dovecot lists SASL PLAIN, so the login is AUTH PLAIN, not USER/PASS.
        EXPECT_TRUE(
            std::string(e.what()).starts_with("POP3 AUTH PLAINに失敗しました　サーバーの応答:-ERR"))
            << e.what();
        // The rejected password must not appear in the error text.
        EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos) << e.what();
    }
    // A failed login leaves the client disconnected.
    EXPECT_FALSE(client.Connected());
}

TEST_F(LiveServers, SmtpDeliversWithTheExactHeadersToEveryRecipient) {
    const std::string a = MailServers::UniqueName("to-a") + "@example.jp";
    const std::string b = MailServers::UniqueName("to-b") + "@example.jp";
    // The body uses bare CR as line breaks: the capture below shows each one sent as CRLF, the
    // empty line kept, and ".dot" arriving with the leading dot intact at the catcher.
    SendOneMail(Smtp(), servers_.smtpHost, "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", a + ", " + b,
                "me@example.jp", "line one\r.dot\r\rlast");
    for (const auto& rcpt : {a, b}) {
        // The catcher keeps one list per recipient; one transaction to both addresses must appear
        // once in each list, with both in the envelope.
        const auto caught = servers_.Caught(rcpt);
        ASSERT_EQ(caught.size(), 1U) << rcpt;
        EXPECT_EQ(caught[0].mailFrom, "me@example.jp");
        EXPECT_EQ(caught[0].recipients, (std::vector<std::string>{a, b}));
        const std::string& data = caught[0].data;
        // The Date value depends on the clock, so the data is checked in three pieces: exact bytes
        // up to the Date line, only the zone at its end, and exact bytes after it.
        const auto date = data.find("Date: ");
        ASSERT_NE(date, std::string::npos);
        const auto dateEnd = data.find("\r\n", date);
        EXPECT_EQ(data.substr(0, date),
                  "From: me@example.jp\r\n"
                  "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n"
                  "To: " +
                      a + ", " + b + "\r\n");
        // dateEnd is the position of the Date line's CR, so the six characters before it are the
        // zone.
        EXPECT_TRUE(data.substr(dateEnd - 6, 6) == " +0900") << data.substr(date, 40);
        // The remainder starts at the Date line's own CRLF, so the headers after it and the whole
        // body are checked byte for byte.
        EXPECT_EQ(data.substr(dateEnd),
                  "\r\nX-Priority: 3\r\nX-Mailer: DremMailer 1.00.10\r\n\r\n"
                  "line one\r\n.dot\r\n\r\nlast\r\n");
    }
}

TEST_F(LiveServers, SmtpRefusedRecipientSaysTheStepWithTheServersText) {
    const std::string refused = MailServers::UniqueName("refused") + "@example.jp";
    // The catcher rejects this address at RCPT TO, so the send must stop at that step.
    servers_.RefuseRecipient(refused);
    try {
        SendOneMail(Smtp(), servers_.smtpHost, "s", refused, "me@example.jp", "x");
        ADD_FAILURE() << "sent";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), "SMTP RCPT TOに失敗しました　サーバーの応答:550 5.1.1 <" +
                                             refused + ">: Recipient address rejected");
    }
    // Nothing reaches the catcher once RCPT TO has failed.
    EXPECT_TRUE(servers_.Caught(refused).empty());
}

// The catcher's account (smtp_catcher.py): it offers PLAIN and LOGIN, so
// PLAIN is chosen; 127.0.0.1 is this machine, so no TLS is needed.
constexpr char kCatcherUser[] = "catcher-user";
// Must match the account the catcher accepts; the two AUTH tests below rely on it.
constexpr char kCatcherPassword[] = "catcher-Secret-9";

TEST_F(LiveServers, SmtpAuthPlainWithTheRightPasswordDelivers) {
    const std::string to = MailServers::UniqueName("auth-ok") + "@example.jp";
    SmtpSettings settings = Smtp();
    settings.username = kCatcherUser;
    settings.password = kCatcherPassword;
    SendOneMail(settings, servers_.smtpHost, "s", to, "me@example.jp", "authenticated");
    const auto caught = servers_.Caught(to);
    ASSERT_EQ(caught.size(), 1U);
    EXPECT_EQ(caught[0].mailFrom, "me@example.jp");
    // A blank line then the body shows the text arrived as the body after the headers.
    EXPECT_NE(caught[0].data.find("\r\n\r\nauthenticated\r\n"), std::string::npos);
}

TEST_F(LiveServers, SmtpAuthWithAWrongPasswordRaisesTheServersWordsAndSendsNothing) {
    const std::string to = MailServers::UniqueName("auth-bad") + "@example.jp";
    SmtpSettings settings = Smtp();
    settings.username = kCatcherUser;
    settings.password = "wrong-Secret-9";
    try {
        SendOneMail(settings, servers_.smtpHost, "s", to, "me@example.jp", "x");
        ADD_FAILURE() << "sent";
    } catch (const MailError& e) {
        const std::string what = e.what();
        // The reply is checked only by its 535 code; its wording is the server's own.
        EXPECT_TRUE(e.serverReply().starts_with("535")) << e.serverReply();
        // Built from serverReply(), so the test fixes the step name and separator but not the
        // server's wording.
        EXPECT_EQ(what, "SMTP AUTH PLAINに失敗しました　サーバーの応答:" + e.serverReply());
        // The wrong password must not leak into the error text.
        EXPECT_EQ(what.find("wrong-Secret-9"), std::string::npos);
    }
    // A failed AUTH means no message is caught.
    EXPECT_TRUE(servers_.Caught(to).empty());
}

}  // namespace
}  // namespace mail
