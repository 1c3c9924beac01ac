// Sending over TLS: SSL/TLS from the first byte, STARTTLS after EHLO, and a
// plain connection chosen on purpose, against the SMTP ports of
// tests/servers/tls_line_server.py (certificates made by `openssl` at test
// time), which write every line they receive to DIR/received. A send that is
// refused must leave no trace of the password on the server's side. The
// negotiation failures that need no TLS are played by scripted servers.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "jtext/jconvert.h"
#include "mail/ByteStream.h"
#include "mail/MailError.h"
#include "mail/SmtpClient.h"
#include "mail/TcpStream.h"
#include "tests/mail/TlsServers.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::Conversation;
using mailtest::ScriptedServer;
using test::TlsServers;

constexpr char kHelo[] = "client.example.jp";
constexpr char kUser[] = "joe";

TlsServers* servers = nullptr;

enum class Outcome { Sent, CertificateRefused, Failed };

enum class Trust {
    TestCa,   // the test authority's file
    System,   // the system store alone, which does not hold the test authority
    PinCert,  // the fingerprint of the port's certificate
    PinOther  // the fingerprint of another certificate, beside the test authority
};

struct SmtpTlsCase {
    const char* name;
    SmtpSecurity security;
    const char* port;  // kind of server port, see tls_line_server.py
    const char* host;
    Trust trust;
    Outcome outcome;
    CertificateProblem problem;  // when CertificateRefused
    const char* words;           // in the error text when not sent
    // What the server receives, "<plain|tls> <line>", the message lines left
    // out. "@" stands for the AUTH PLAIN answer, "#" for the password in
    // base64, "MAIL" for RSET, MAIL FROM, RCPT TO, DATA, "." and QUIT. Nothing
    // when the lines are not known (TLS bytes read as text).
    std::vector<std::string> received;
    bool receivedKnown = true;
};

std::ostream& operator<<(std::ostream& out, const SmtpTlsCase& c) {
    return out << c.name;
}

constexpr auto kAnyProblem = CertificateProblem::Other;

// The certificate a port shows: the name after its "-", else the valid one.
std::string CertificateOf(const std::string& port) {
    const auto dash = port.find('-');
    return dash == std::string::npos ? "valid" : port.substr(dash + 1);
}

std::vector<std::string> Expand(const std::vector<std::string>& lines,
                                const std::string& plainAnswer, const std::string& password64) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        const std::string how = line.substr(0, line.find(' ') + 1);
        const std::string rest = line.substr(how.size());
        if (rest == "MAIL") {
            for (const char* step :
                 {"RSET", "MAIL FROM:<me@x.jp>", "RCPT TO:<to@x.jp>", "DATA", ".", "QUIT"}) {
                out.push_back(how + step);
            }
        } else if (rest.ends_with("@")) {
            out.push_back(line.substr(0, line.size() - 1) + plainAnswer);
        } else if (rest == "#") {
            out.push_back(how + password64);
        } else {
            out.push_back(line);
        }
    }
    out.push_back("closed");
    return out;
}

// The received lines with the message's own lines (between DATA and ".")
// left out.
std::vector<std::string> Commands(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    bool inData = false;
    for (const auto& line : lines) {
        const std::string rest = line.substr(line.find(' ') + 1);
        if (inData && rest != ".") {
            continue;
        }
        inData = rest == "DATA";
        out.push_back(line);
    }
    return out;
}

class SmtpTls : public ::testing::TestWithParam<SmtpTlsCase> {
protected:
    static void SetUpTestSuite() {
        if (servers == nullptr) {
            servers = new TlsServers();
        }
    }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }
    void SetUp() override { ASSERT_EQ(servers->Error(), ""); }
};

TEST_P(SmtpTls, SendsOrRefuses) {
    const SmtpTlsCase& c = GetParam();
    ASSERT_NE(servers->Port(c.port), 0) << c.port;
    const std::string password = std::string("tls-secret-") + c.name;
    const std::string password64 = jtext::Base64Encode(password);
    const std::string plainAnswer =
        jtext::Base64Encode(std::string(1, '\0') + kUser + '\0' + password);

    SmtpSettings settings;
    settings.port = servers->Port(c.port);
    settings.security = c.security;
    settings.heloName = kHelo;
    settings.username = kUser;
    settings.password = password;
    settings.options.connectTimeoutMs = 10'000;
    settings.options.readTimeoutMs = 20'000;
    switch (c.trust) {
        case Trust::TestCa:
            settings.tls.caFile = servers->File("ca.pem");
            break;
        case Trust::System:
            break;
        case Trust::PinCert:
            settings.tls.pinnedSha256 = servers->OpensslFingerprint(CertificateOf(c.port));
            ASSERT_EQ(settings.tls.pinnedSha256.size(), 95u);
            break;
        case Trust::PinOther:
            settings.tls.caFile = servers->File("ca.pem");
            settings.tls.pinnedSha256 = servers->OpensslFingerprint("selfsigned");
            ASSERT_EQ(settings.tls.pinnedSha256.size(), 95u);
            break;
    }
    const auto before = servers->ReceivedBy(c.port);
    std::size_t sessions = 0;
    for (const auto& line : before) {
        sessions += line == "closed" ? 1 : 0;
    }

    std::string error;
    try {
        SendOneMail(settings, c.host, "s", "to@x.jp", "me@x.jp", "body");
        EXPECT_EQ(c.outcome, Outcome::Sent) << "sent, expected a refusal";
    } catch (const CertificateError& e) {
        error = e.what();
        EXPECT_EQ(c.outcome, Outcome::CertificateRefused) << e.what();
        EXPECT_EQ(e.problem(), c.problem) << e.what();
        EXPECT_EQ(e.host(), c.host);
        EXPECT_NE(error.find(c.host), std::string::npos) << error;
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_EQ(e.certificate().sha256, servers->OpensslFingerprint(CertificateOf(c.port)));
    } catch (const MailError& e) {
        error = e.what();
        EXPECT_EQ(c.outcome, Outcome::Failed) << e.what();
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
    }
    for (const auto& secret : {password, password64, plainAnswer}) {
        EXPECT_EQ(error.find(secret), std::string::npos) << error;
    }

    ASSERT_TRUE(servers->WaitForSessions(c.port, sessions + 1, std::chrono::seconds(30)));
    const auto all = servers->ReceivedBy(c.port);
    const std::vector<std::string> got(all.begin() + static_cast<std::ptrdiff_t>(before.size()),
                                       all.end());
    if (c.receivedKnown) {
        EXPECT_EQ(Commands(got), Expand(c.received, plainAnswer, password64));
    }
    for (const auto& line : got) {
        const bool plain = line.starts_with("plain ");
        if (c.outcome != Outcome::Sent || (plain && c.security != SmtpSecurity::None)) {
            // Nothing of the login went out: no AUTH, no password in any form.
            EXPECT_EQ(line.find("AUTH"), std::string::npos) << line;
            for (const auto& secret : {password, password64, plainAnswer}) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
        if (c.outcome != Outcome::Sent) {
            EXPECT_EQ(line.find("MAIL FROM"), std::string::npos) << line;
        }
    }
}

const std::vector<std::string> kTlsMail = {"tls EHLO client.example.jp", "tls AUTH PLAIN @",
                                           "tls MAIL"};
// Before TLS the STARTTLS ports list AUTH LOGIN alone; PLAIN after it shows
// that the second EHLO's list was used.
const std::vector<std::string> kStartTlsMail = {"plain EHLO client.example.jp", "plain STARTTLS",
                                                "tls EHLO client.example.jp", "tls AUTH PLAIN @",
                                                "tls MAIL"};
const std::vector<std::string> kUntilStartTls = {"plain EHLO client.example.jp", "plain STARTTLS"};

INSTANTIATE_TEST_SUITE_P(
    Table, SmtpTls,
    ::testing::Values(
        // SSL/TLS: TLS before the greeting.
        SmtpTlsCase{"SslTlsValid", SmtpSecurity::SslTls, "smtps-valid", "127.0.0.1", Trust::TestCa,
                    Outcome::Sent, kAnyProblem, "", kTlsMail},
        SmtpTlsCase{"SslTlsValidByName", SmtpSecurity::SslTls, "smtps-valid", "localhost",
                    Trust::TestCa, Outcome::Sent, kAnyProblem, "", kTlsMail},
        SmtpTlsCase{"SslTlsUnknownIssuer",
                    SmtpSecurity::SslTls,
                    "smtps-valid",
                    "127.0.0.1",
                    Trust::System,
                    Outcome::CertificateRefused,
                    CertificateProblem::UnknownIssuer,
                    "発行者を信頼できません(発行者:CN=Vestrel Test CA",
                    {}},
        SmtpTlsCase{"SslTlsSelfSigned",
                    SmtpSecurity::SslTls,
                    "smtps-selfsigned",
                    "127.0.0.1",
                    Trust::TestCa,
                    Outcome::CertificateRefused,
                    CertificateProblem::SelfSigned,
                    "自己署名の証明書です",
                    {}},
        SmtpTlsCase{"SslTlsOtherName",
                    SmtpSecurity::SslTls,
                    "smtps-othername",
                    "localhost",
                    Trust::TestCa,
                    Outcome::CertificateRefused,
                    CertificateProblem::HostMismatch,
                    "サーバー名と一致しません(発行先:CN=mail.other.example",
                    {}},
        SmtpTlsCase{"SslTlsExpired",
                    SmtpSecurity::SslTls,
                    "smtps-expired",
                    "127.0.0.1",
                    Trust::TestCa,
                    Outcome::CertificateRefused,
                    CertificateProblem::Expired,
                    "有効期限が切れています(有効期限:2020-02-01",
                    {}},
        SmtpTlsCase{"SslTlsPinnedSelfSigned", SmtpSecurity::SslTls, "smtps-selfsigned", "127.0.0.1",
                    Trust::PinCert, Outcome::Sent, kAnyProblem, "", kTlsMail},
        SmtpTlsCase{"SslTlsWrongPin",
                    SmtpSecurity::SslTls,
                    "smtps-valid",
                    "127.0.0.1",
                    Trust::PinOther,
                    Outcome::CertificateRefused,
                    CertificateProblem::FingerprintMismatch,
                    "以前に信頼した証明書から変わっています(信頼したSHA-256:",
                    {}},
        // The client's TLS hello reaches a plain server, whose greeting is
        // no TLS: what it reads as lines is noise, none of it a secret.
        SmtpTlsCase{"SslTlsToAPlainServer",
                    SmtpSecurity::SslTls,
                    "smtpplain",
                    "127.0.0.1",
                    Trust::TestCa,
                    Outcome::Failed,
                    kAnyProblem,
                    "このポートのサーバーはTLSで話していないようです　詳細:",
                    {},
                    false},
        // STARTTLS: plain greeting and EHLO, TLS, EHLO again.
        SmtpTlsCase{"StartTlsValid", SmtpSecurity::StartTls, "smtpstarttls-valid", "127.0.0.1",
                    Trust::TestCa, Outcome::Sent, kAnyProblem, "", kStartTlsMail},
        SmtpTlsCase{"StartTlsValidByName", SmtpSecurity::StartTls, "smtpstarttls-valid",
                    "localhost", Trust::TestCa, Outcome::Sent, kAnyProblem, "", kStartTlsMail},
        SmtpTlsCase{"StartTlsUnknownIssuer", SmtpSecurity::StartTls, "smtpstarttls-valid",
                    "127.0.0.1", Trust::System, Outcome::CertificateRefused,
                    CertificateProblem::UnknownIssuer,
                    "発行者を信頼できません(発行者:CN=Vestrel Test CA", kUntilStartTls},
        SmtpTlsCase{"StartTlsSelfSigned", SmtpSecurity::StartTls, "smtpstarttls-selfsigned",
                    "localhost", Trust::TestCa, Outcome::CertificateRefused,
                    CertificateProblem::SelfSigned, "自己署名の証明書です", kUntilStartTls},
        SmtpTlsCase{"StartTlsOtherName", SmtpSecurity::StartTls, "smtpstarttls-othername",
                    "127.0.0.1", Trust::TestCa, Outcome::CertificateRefused,
                    CertificateProblem::HostMismatch,
                    "サーバー名と一致しません(発行先:CN=mail.other.example", kUntilStartTls},
        SmtpTlsCase{"StartTlsExpired", SmtpSecurity::StartTls, "smtpstarttls-expired", "127.0.0.1",
                    Trust::TestCa, Outcome::CertificateRefused, CertificateProblem::Expired,
                    "有効期限が切れています(有効期限:2020-02-01", kUntilStartTls},
        SmtpTlsCase{"StartTlsPinnedOtherName", SmtpSecurity::StartTls, "smtpstarttls-othername",
                    "127.0.0.1", Trust::PinCert, Outcome::Sent, kAnyProblem, "", kStartTlsMail},
        SmtpTlsCase{"StartTlsWrongPin", SmtpSecurity::StartTls, "smtpstarttls-valid", "127.0.0.1",
                    Trust::PinOther, Outcome::CertificateRefused,
                    CertificateProblem::FingerprintMismatch,
                    "以前に信頼した証明書から変わっています(信頼したSHA-256:", kUntilStartTls},
        SmtpTlsCase{
            "StartTlsNotOffered",
            SmtpSecurity::StartTls,
            "smtpplain",
            "127.0.0.1",
            Trust::TestCa,
            Outcome::Failed,
            kAnyProblem,
            "SMTPサーバー127.0.0.1がSTARTTLSに対応していません(メールもパスワードも送っていません)",
            {"plain EHLO client.example.jp", "plain QUIT"}},
        SmtpTlsCase{
            "StartTlsRefusedByTheServer",
            SmtpSecurity::StartTls,
            "smtprefuse",
            "127.0.0.1",
            Trust::TestCa,
            Outcome::Failed,
            kAnyProblem,
            "SMTP STARTTLSに失敗しました(メールもパスワードも送っていません)　サーバーの応答:454 "
            "4.7.0 TLS not "
            "available now",
            {"plain EHLO client.example.jp", "plain STARTTLS", "plain QUIT"}},
        // None: plain even where STARTTLS is offered; the password goes in
        // the clear only because the server is on this machine.
        SmtpTlsCase{"NoneIgnoresStartTls",
                    SmtpSecurity::None,
                    "smtpstarttls-valid",
                    "127.0.0.1",
                    Trust::TestCa,
                    Outcome::Sent,
                    kAnyProblem,
                    "",
                    {"plain EHLO client.example.jp", "plain AUTH LOGIN", "plain am9l", "plain #",
                     "plain MAIL"}},
        SmtpTlsCase{"NoneToAPlainServer",
                    SmtpSecurity::None,
                    "smtpplain",
                    "127.0.0.1",
                    Trust::TestCa,
                    Outcome::Sent,
                    kAnyProblem,
                    "",
                    {"plain EHLO client.example.jp", "plain AUTH PLAIN @", "plain MAIL"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What STARTTLS does when it cannot go on, played by scripted servers: the
// failures before any TLS byte.
struct NegotiationCase {
    const char* name;
    std::string username;
    Conversation conversation;
    const char* what;  // the error text, or how it begins when not wholeText
    const char* serverReply;
    bool wholeText = true;
};

std::ostream& operator<<(std::ostream& out, const NegotiationCase& c) {
    return out << c.name;
}

class SmtpStartTlsNegotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(SmtpStartTlsNegotiation, FailsWithoutGoingOnInTheClear) {
    const NegotiationCase& c = GetParam();
    ScriptedServer server(c.conversation);
    SmtpSettings settings;
    settings.port = server.Port();
    settings.security = SmtpSecurity::StartTls;
    settings.heloName = kHelo;
    settings.username = c.username;
    settings.password = "s3cret-Pw";
    settings.options.readTimeoutMs = 5'000;
    try {
        SendOneMail(settings, "127.0.0.1", "s", "a@x.jp", "me@x.jp", "body");
        ADD_FAILURE() << "sent without TLS";
    } catch (const CertificateError& e) {
        ADD_FAILURE() << "not a certificate problem: " << e.what();
    } catch (const MailError& e) {
        if (c.wholeText) {
            EXPECT_EQ(std::string(e.what()), c.what);
        } else {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.what)) << e.what();
        }
        EXPECT_EQ(e.serverReply(), c.serverReply);
    }
    EXPECT_EQ(server.Finish(), "");
}

const char kGreeting[] = "S: 220 mail.example.jp ESMTP";
const char kEhlo[] = "C: EHLO client.example.jp";

INSTANTIATE_TEST_SUITE_P(
    Table, SmtpStartTlsNegotiation,
    ::testing::Values(
        NegotiationCase{
            "NotListed",
            kUser,
            {kGreeting, kEhlo, "S: 250-mail.example.jp", "S: 250-AUTH PLAIN", "S: 250 8BITMIME",
             "C: QUIT"},
            "SMTPサーバー127.0.0.1がSTARTTLSに対応していません(メールもパスワードも送っていません)",
            "250-mail.example.jp 250-AUTH PLAIN 250 8BITMIME"},
        // Without a user name there is no password to speak of.
        NegotiationCase{"NotListedWithoutUser",
                        "",
                        {kGreeting, kEhlo, "S: 250 mail.example.jp", "C: QUIT"},
                        "SMTPサーバー127.0.0.1がSTARTTLSに対応していません(メールは送っていません)",
                        "250 mail.example.jp"},
        // An old server that wants HELO knows no STARTTLS either.
        NegotiationCase{
            "EhloRefused",
            kUser,
            {kGreeting, kEhlo, "S: 502 5.5.2 command not recognized", "C: QUIT"},
            "SMTPサーバー127.0.0.1がSTARTTLSに対応していません(メールもパスワードも送っていません)",
            "502 5.5.2 command not recognized"},
        NegotiationCase{
            "Refused",
            kUser,
            {kGreeting, kEhlo, "S: 250-mail.example.jp", "S: 250 STARTTLS", "C: STARTTLS",
             "S: 454 4.7.0 TLS not available due to temporary reason", "C: QUIT"},
            "SMTP STARTTLSに失敗しました(メールもパスワードも送っていません)　サーバーの応答:454 "
            "4.7.0 TLS not available "
            "due to temporary reason",
            "454 4.7.0 TLS not available due to temporary reason"},
        // A line behind the go-ahead came in the clear, yet would be read as
        // if it had come over TLS: closed without another word.
        NegotiationCase{"LineInjectedBehindTheGoAhead",
                        kUser,
                        {kGreeting, kEhlo, "S: 250-mail.example.jp", "S: 250 STARTTLS",
                         "C: STARTTLS", "B: 220 go ahead\\r\\n250-AUTH PLAIN\\r\\n"},
                        "SMTP STARTTLSに失敗しました　サーバー127.0.0.1がTLSの開始より前にデータを"
                        "送ってきたため、接続を閉じました",
                        ""},
        // The handshake meets a server that hangs up: nothing follows.
        NegotiationCase{"HandshakeCutOff",
                        kUser,
                        {kGreeting, kEhlo, "S: 250-mail.example.jp", "S: 250 STARTTLS",
                         "C: STARTTLS", "S: 220 go ahead", "DROP"},
                        "SMTP STARTTLSに失敗しました　127.0.0.1とのTLSの開始に失敗しました　",
                        "",
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

// A server's side fed from a text, what the client writes kept by the test.
class RecordingStream final : public ByteStream {
public:
    RecordingStream(std::string_view input, std::string& written)
        : input_(input), written_(written) {}
    [[nodiscard]] std::size_t Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, input_.size());
        input_.copy(buffer, n);
        input_.remove_prefix(n);
        return n;
    }
    void Write(std::string_view data) override { written_.append(data); }
    void Close() override { open_ = false; }
    [[nodiscard]] bool IsOpen() const override { return open_; }

private:
    std::string_view input_;
    std::string& written_;
    bool open_ = true;
};

// The exchange over a stream that is no network connection (the fuzz
// targets' buffers) cannot be secured, and says so before any password; a
// caller that calls such a stream secured changes nothing, since only a TLS
// stream is taken for one.
TEST(SmtpTlsOverAStream, NeedsANetworkConnection) {
    const std::string startTlsServer =
        "220 mail.example.jp\r\n250-mail.example.jp\r\n250-AUTH PLAIN\r\n250 STARTTLS\r\n"
        "220 go ahead\r\n";
    struct {
        const char* name;
        SmtpSecurity security;
        bool peerSecured;
        std::string input;
        const char* what;
        const char* written;
    } const cases[] = {
        {"SslTls", SmtpSecurity::SslTls, false, "220 mail.example.jp ESMTP\r\n",
         "SMTPをSSL/TLSで使うにはネットワークの接続が必要です", ""},
        {"SslTlsPeerCalledSecured", SmtpSecurity::SslTls, true, "220 mail.example.jp ESMTP\r\n",
         "SMTPをSSL/TLSで使うにはネットワークの接続が必要です", ""},
        {"StartTls", SmtpSecurity::StartTls, false, startTlsServer,
         "SMTP STARTTLSに失敗しました　TLSで保護できるのはネットワークの接続だけです",
         "EHLO client.example.jp\r\nSTARTTLS\r\n"},
        {"StartTlsPeerCalledSecured", SmtpSecurity::StartTls, true, startTlsServer,
         "SMTP STARTTLSに失敗しました　TLSで保護できるのはネットワークの接続だけです",
         "EHLO client.example.jp\r\nSTARTTLS\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpSettings settings;
        settings.security = c.security;
        settings.heloName = kHelo;
        settings.username = kUser;
        settings.password = "s3cret-Pw";
        std::string written;
        try {
            SendOneMailOver(std::make_unique<RecordingStream>(c.input, written), settings,
                            SmtpPeer{"mail.example.jp", c.peerSecured}, "s", "a@x.jp", "me@x.jp",
                            "body", 0);
            ADD_FAILURE() << "sent";
        } catch (const MailError& e) {
            EXPECT_EQ(std::string(e.what()), c.what);
        }
        EXPECT_EQ(written, c.written);
    }
}

}  // namespace
}  // namespace mail
