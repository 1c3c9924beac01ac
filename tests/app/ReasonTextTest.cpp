// The reason a user reads when a check or a mail fails: the real POP3 and
// SMTP clients against scripted servers (and a TLS server whose certificate
// `openssl` makes at test time), their error shown as the window shows it
// (sjis::ErrorText, in the job log after "理由:", in boxes and in the trouble
// notification). Our words are Japanese, the server's and the system's come
// after them as they were said, and no password or token is among them.

#include <gtest/gtest.h>

#include <QString>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "mail/MailError.h"
#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"
#include "platform/SjisText.h"
#include "tests/mail/TlsServers.h"
#include "tests/mail/test_support.h"
#include "tests/servers/ScriptedServer.h"

// A failed comparison shows the texts, not their code units.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using mailtest::Conversation;
using mailtest::ScriptedServer;

enum class Client { Pop3, Smtp };

// The secrets of every row; a row may log in with another password.
const char kPassword[] = "Pw-7fzq-secret";
const std::string kToken = "ya29.reason-test-token-5f1c";

struct ReasonCase {
    const char* name;
    Client client;
    // The server's side; nothing listens when it is empty and no TLS server
    // is named.
    Conversation conversation;
    const char* tlsServer;  // a port of tls_line_server.py, or ""
    mail::Pop3Security pop3Security;
    bool signInWithToken;  // SMTP with the token instead of no login
    const char* password;  // UTF-8, as typed; the client gets its CP932
    // The text the user reads, "{port}" standing for the server's port.
    const char* shown;
    // The words of the server or of the system in it, as they were said.
    const char* theirs;
};

std::ostream& operator<<(std::ostream& out, const ReasonCase& c) {
    return out << c.name;
}

const Conversation kPop3Login = {"S: +OK ready", "C: CAPA", "S: -ERR",
                                 "C: USER joe",  "S: +OK",  "C: PASS Pw-7fzq-secret",
                                 "S: +OK in"};

Conversation Then(Conversation conversation, const Conversation& more) {
    conversation.insert(conversation.end(), more.begin(), more.end());
    return conversation;
}

const Conversation kSmtpStart = {"S: 220 mail.example.jp ESMTP", "C: EHLO client.example.jp",
                                 "S: 250-mail.example.jp", "S: 250 AUTH XOAUTH2"};

const ReasonCase kCases[] = {
    {"RefusedConnection",
     Client::Pop3,
     {},
     "",
     mail::Pop3Security::None,
     false,
     kPassword,
     "127.0.0.1:{port}に接続できません　詳細:Connection refused",
     "Connection refused"},
    {"ServerClosedTheConnection",
     Client::Pop3,
     {"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER joe", "DROP"},
     "",
     mail::Pop3Security::None,
     false,
     kPassword,
     "POP3 USERに失敗しました　サーバーが接続を閉じました",
     ""},
    {"TimeOut",
     Client::Pop3,
     {"S: +OK ready", "SILENT"},
     "",
     mail::Pop3Security::None,
     false,
     kPassword,
     "POP3 CAPAに失敗しました　127.0.0.1:{port}から300ミリ秒待っても応答がありません",
     ""},
    {"StlsNotOffered",
     Client::Pop3,
     {"S: +OK ready", "C: CAPA", "S: +OK", "S: USER", "S: .", "C: QUIT"},
     "",
     mail::Pop3Security::StartTls,
     false,
     kPassword,
     "POP3 STLSに失敗しました　サーバーがSTLSに対応していません",
     ""},
    {"ErrToACommand", Client::Pop3,
     Then(kPop3Login, {"C: STAT", "S: -ERR [IN-USE] mailbox locked", "C: QUIT"}), "",
     mail::Pop3Security::None, false, kPassword,
     "POP3 STATに失敗しました　サーバーの応答:-ERR [IN-USE] mailbox locked",
     "-ERR [IN-USE] mailbox locked"},
    {"PasswordEchoedByTheServer",
     Client::Pop3,
     {"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER joe", "S: +OK", "C: PASS Pw-7fzq-secret",
      "S: -ERR [AUTH] password Pw-7fzq-secret is wrong", "C: QUIT"},
     "",
     mail::Pop3Security::None,
     false,
     kPassword,
     "POP3 PASSに失敗しました　サーバーの応答:-ERR [AUTH] password [hidden] is wrong",
     "-ERR [AUTH] password [hidden] is wrong"},
    // A Japanese server answers in Shift_JIS, here quoting a Japanese
    // password: its words stay readable beside ours, the password does not.
    {"JapaneseServerWordsAndPassword",
     Client::Pop3,
     {"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER joe", "S: +OK",
      "C: PASS " + mail::test::Sjis("秘密のぱす"),
      "S: -ERR " + mail::test::Sjis("パスワード「秘密のぱす」が違います"), "C: QUIT"},
     "",
     mail::Pop3Security::None,
     false,
     "秘密のぱす",
     "POP3 PASSに失敗しました　サーバーの応答:-ERR パスワード「[hidden]」が違います",
     "-ERR パスワード「[hidden]」が違います"},
    {"SmtpRefusal",
     Client::Smtp,
     {"S: 220 mail.example.jp ESMTP", "C: EHLO client.example.jp", "S: 250 mail.example.jp",
      "C: RSET", "S: 250 flushed", "C: MAIL FROM:<me@x.jp>", "S: 250 ok", "C: RCPT TO:<a@x.jp>",
      "S: 550 5.1.1 <a@x.jp>: Recipient address rejected", "C: QUIT"},
     "",
     mail::Pop3Security::None,
     false,
     kPassword,
     "SMTP RCPT TOに失敗しました　サーバーの応答:550 5.1.1 <a@x.jp>: Recipient address rejected",
     "550 5.1.1 <a@x.jp>: Recipient address rejected"},
    {"SmtpTokenEchoedByTheServer", Client::Smtp,
     Then(kSmtpStart,
          {"C~ AUTH XOAUTH2 ", "S: 535 5.7.8 token " + kToken + " is not valid", "C: QUIT"}),
     "", mail::Pop3Security::None, true, kPassword,
     "SMTP AUTH XOAUTH2に失敗しました　サーバーの応答:535 5.7.8 token [hidden] is not valid",
     "535 5.7.8 token [hidden] is not valid"},
    // Read as Shift_JIS, the byte before the token would take the token's
    // first letter into a character of its own: the token is hidden in the
    // server's bytes before they are read.
    {"SmtpTokenEchoedAfterAShiftJisByte", Client::Smtp,
     Then(kSmtpStart,
          {"C~ AUTH XOAUTH2 ",
           "S: 535 5.7.8 " + mail::test::Sjis("無効なトークン:") + "\x82" + kToken, "C: QUIT"}),
     "", mail::Pop3Security::None, true, kPassword,
     "SMTP AUTH XOAUTH2に失敗しました　サーバーの応答:535 5.7.8 無効なトークン:\uFFFD[hidden]",
     "535 5.7.8 無効なトークン:\uFFFD[hidden]"},
    {"Certificate",
     Client::Pop3,
     {},
     "selfsigned",
     mail::Pop3Security::SslTls,
     false,
     kPassword,
     "127.0.0.1の証明書を信頼できません　自己署名の証明書です(発行先:CN=localhost,O=Vestrel Test)",
     ""},
};

class ReasonText : public ::testing::TestWithParam<ReasonCase> {
protected:
    static void SetUpTestSuite() { tls_ = std::make_unique<mail::test::TlsServers>(); }
    static void TearDownTestSuite() { tls_.reset(); }

    static std::unique_ptr<mail::test::TlsServers> tls_;
};

std::unique_ptr<mail::test::TlsServers> ReasonText::tls_;

// What the client raised, as the window shows it.
QString Pop3Reason(const ReasonCase& c, int port) {
    mail::Pop3Client client;
    client.settings.host = "127.0.0.1";
    client.settings.port = port;
    client.settings.username = "joe";
    client.settings.password = mail::test::Sjis(c.password);
    client.settings.security = c.pop3Security;
    client.settings.options.readTimeoutMs = 300;
    QString shown;
    try {
        client.Connect();
        (void)client.CheckMessages();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        shown = sjis::ErrorText(error);
    }
    if (client.Connected()) {
        client.Disconnect();
    }
    return shown;
}

QString SmtpReason(const ReasonCase& c, int port) {
    mail::SmtpSettings settings;
    settings.port = port;
    settings.heloName = "client.example.jp";
    settings.options.readTimeoutMs = 300;
    if (c.signInWithToken) {
        settings.username = "joe@example.jp";
        settings.accessToken = kToken;
    }
    try {
        mail::SendOneMail(settings, "127.0.0.1", "s", "a@x.jp", "me@x.jp", "body");
        ADD_FAILURE() << "sent";
    } catch (const std::exception& error) {
        return sjis::ErrorText(error);
    }
    return {};
}

// Japanese: hiragana, katakana or kanji.
bool HoldsJapanese(const QString& text) {
    for (const QChar c : text) {
        if ((c.unicode() >= 0x3040 && c.unicode() <= 0x30FF) ||
            (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)) {
            return true;
        }
    }
    return false;
}

TEST_P(ReasonText, IsOursInJapaneseThenTheirsAsTheySaidIt) {
    const ReasonCase& c = GetParam();
    ASSERT_EQ(tls_->Error(), "");
    std::unique_ptr<ScriptedServer> server;
    int port = 0;
    if (!c.conversation.empty()) {
        server = std::make_unique<ScriptedServer>(c.conversation);
        port = server->Port();
    } else if (*c.tlsServer != '\0') {
        port = tls_->Port(c.tlsServer);
    } else {
        port = mail::test::UnusedPort();
    }

    const QString shown = c.client == Client::Pop3 ? Pop3Reason(c, port) : SmtpReason(c, port);

    EXPECT_EQ(shown,
              QString::fromUtf8(c.shown).replace(QStringLiteral("{port}"), QString::number(port)));
    const QString theirs = QString::fromUtf8(c.theirs);
    const QString ours = theirs.isEmpty() ? shown : shown.left(shown.indexOf(theirs));
    EXPECT_TRUE(HoldsJapanese(ours)) << ours.toStdString();
    EXPECT_TRUE(shown.endsWith(theirs)) << "their words come last, whole";
    // Also the token without its first letter, which a byte before it could
    // take.
    for (const QString& secret :
         {QString::fromUtf8(kPassword), QString::fromUtf8(c.password),
          QString::fromStdString(kToken), QString::fromStdString(kToken.substr(1))}) {
        EXPECT_FALSE(shown.contains(secret)) << shown.toStdString();
    }
    if (server) {
        EXPECT_EQ(server->Finish(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(FailureKinds, ReasonText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
