// Checks the test servers themselves with a bare socket client, so that a
// fault in the fixture is not mistaken for a fault of the mail layer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/servers/MailServers.h"
#include "tests/servers/ScriptedServer.h"

namespace mailtest {
namespace {

class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("connect failed");
        }
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Send(const std::string& line) {
        const std::string data = line + "\r\n";
        ASSERT_EQ(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(data.size()));
    }
    // One line without its CR LF; "<closed>" at end of stream.
    std::string Line() {
        for (;;) {
            const auto lf = buffer_.find("\r\n");
            if (lf != std::string::npos) {
                std::string line = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 2);
                return line;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10'000) <= 0) {
                return "<timeout>";
            }
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return "<closed>";
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    std::string Ask(const std::string& line) {
        Send(line);
        return Line();
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

TEST(DovecotFixture, SeededMessageIsRetrievedAndDeletedOnQuit) {
    const auto servers = MailServers::FromEnvironment();
    const std::string user = MailServers::UniqueName("selftest");
    const std::string message = "Subject: seeded\r\n\r\n..dot line\r\nend\r\n";
    servers.Seed(user, message);

    RawClient pop(servers.pop3Port);
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("USER " + user).starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("PASS " + servers.pop3Password).starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("STAT").starts_with("+OK 1 "));
    EXPECT_TRUE(pop.Ask("RETR 1").starts_with("+OK"));
    std::string received;
    for (std::string line = pop.Line(); line != "." && line[0] != '<'; line = pop.Line()) {
        received += line + "\r\n";
    }
    EXPECT_EQ(received, "Subject: seeded\r\n\r\n...dot line\r\nend\r\n");  // dot-stuffed
    EXPECT_TRUE(pop.Ask("DELE 1").starts_with("+OK"));
    EXPECT_EQ(servers.MailboxMessages(user).size(), 1U);
    EXPECT_TRUE(pop.Ask("QUIT").starts_with("+OK"));
    EXPECT_EQ(pop.Line(), "<closed>");
    EXPECT_TRUE(servers.MailboxMessages(user).empty());
}

TEST(DovecotFixture, WrongPasswordIsRefused) {
    const auto servers = MailServers::FromEnvironment();
    RawClient pop(servers.pop3Port);
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("USER " + MailServers::UniqueName("selftest")).starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("PASS wrong").starts_with("-ERR"));
}

// The plain side of the TLS ports; the TLS side is tested with our client in
// tests/mail/real_tls_test.cpp.
TEST(DovecotFixture, PlainPortOffersStlsAndStillTakesPlainLogins) {
    const auto servers = MailServers::FromEnvironment();
    EXPECT_EQ(servers.pop3StartTlsPort, servers.pop3Port);
    RawClient pop(servers.pop3StartTlsPort);
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    EXPECT_EQ(pop.Ask("CAPA"), "+OK");
    std::vector<std::string> capabilities;
    for (std::string line = pop.Line(); line != "." && line[0] != '<'; line = pop.Line()) {
        capabilities.push_back(line);
    }
    EXPECT_NE(std::find(capabilities.begin(), capabilities.end(), "STLS"), capabilities.end());
    EXPECT_NE(std::find(capabilities.begin(), capabilities.end(), "SASL PLAIN"),
              capabilities.end());
    EXPECT_TRUE(pop.Ask("USER " + MailServers::UniqueName("selftest")).starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("PASS " + servers.pop3Password).starts_with("+OK"));
}

TEST(DovecotFixture, TlsPortsAreDistinctAndTheSelfSignedFingerprintIsWellFormed) {
    const auto servers = MailServers::FromEnvironment();
    EXPECT_NE(servers.pop3sPort, servers.pop3Port);
    EXPECT_NE(servers.pop3sSelfSignedPort, servers.pop3sPort);
    EXPECT_NE(servers.pop3sSelfSignedPort, servers.pop3Port);
    const std::string& fp = servers.selfSignedFingerprint;
    ASSERT_EQ(fp.size(), 95U) << fp;
    for (std::size_t i = 0; i < fp.size(); ++i) {
        const bool hex = (fp[i] >= '0' && fp[i] <= '9') || (fp[i] >= 'A' && fp[i] <= 'F');
        EXPECT_TRUE(i % 3 == 2 ? fp[i] == ':' : hex) << fp << " at " << i;
    }
    std::ifstream ca(servers.testCaFile);
    std::string first;
    std::getline(ca, first);
    EXPECT_EQ(first, "-----BEGIN CERTIFICATE-----") << servers.testCaFile;
}

TEST(SmtpCatcher, StartTlsPortRefusesMailAndHidesAuthBeforeTls) {
    const auto servers = MailServers::FromEnvironment();
    RawClient smtp(servers.smtpStartTlsPort);
    EXPECT_TRUE(smtp.Line().starts_with("220"));
    smtp.Send("EHLO tester");
    std::vector<std::string> ehlo;
    for (std::string line = smtp.Line(); line[0] != '<'; line = smtp.Line()) {
        ehlo.push_back(line);
        if (line.size() < 4 || line[3] != '-') {
            break;
        }
    }
    EXPECT_NE(std::find(ehlo.begin(), ehlo.end(), "250-STARTTLS"), ehlo.end());
    for (const auto& line : ehlo) {
        EXPECT_FALSE(line.substr(4).starts_with("AUTH")) << line;
    }
    EXPECT_EQ(smtp.Ask("AUTH PLAIN AGNhdGNoZXItdXNlcgBjYXRjaGVyLVNlY3JldC05"),
              "530 Must issue a STARTTLS command first");
    EXPECT_EQ(smtp.Ask("MAIL FROM:<me@example.test>"), "530 Must issue a STARTTLS command first");
    EXPECT_TRUE(smtp.Ask("STARTTLS").starts_with("220"));
}

TEST(SmtpCatcher, StoresMessageWithEnvelopeAndRefusesChosenRecipient) {
    const auto servers = MailServers::FromEnvironment();
    const std::string to = MailServers::UniqueName("Caught") + "@example.test";
    const std::string refused = MailServers::UniqueName("refused") + "@example.test";
    servers.RefuseRecipient(refused);

    RawClient smtp(servers.smtpPort);
    EXPECT_TRUE(smtp.Line().starts_with("220"));
    EXPECT_EQ(smtp.Ask("HELO tester"), "250 catcher.test");
    EXPECT_TRUE(smtp.Ask("MAIL FROM:<me@example.test>").starts_with("250"));
    EXPECT_EQ(smtp.Ask("RCPT TO:<" + refused + ">"),
              "550 5.1.1 <" + refused + ">: Recipient address rejected");
    EXPECT_TRUE(smtp.Ask("RCPT TO:<" + to + ">").starts_with("250"));
    EXPECT_TRUE(smtp.Ask("DATA").starts_with("354"));
    smtp.Send("Subject: hello\r\n\r\n..dot\r\n.");
    EXPECT_TRUE(smtp.Line().starts_with("250"));
    smtp.Send("QUIT");

    const auto caught = servers.Caught(to);
    ASSERT_EQ(caught.size(), 1U);
    EXPECT_EQ(caught[0].helo, "tester");
    EXPECT_EQ(caught[0].mailFrom, "me@example.test");
    EXPECT_EQ(caught[0].recipients, std::vector<std::string>{to});
    EXPECT_EQ(caught[0].data, "Subject: hello\r\n\r\n.dot\r\n");
    EXPECT_TRUE(servers.Caught(refused).empty());
}

TEST(ScriptedServer, ClientKeepingToTheScriptPasses) {
    ScriptedServer server({"S: +OK hi", "C: USER joe", "B: +OK\\n", "C~ PASS ", "S: -ERR no"});
    {
        RawClient client(server.Port());
        EXPECT_EQ(client.Line(), "+OK hi");
        client.Send("USER joe");
        client.Send("PASS anything");
        EXPECT_EQ(client.Line(), "+OK\n-ERR no");  // the bare LF reaches the client as sent
    }
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.ClientLines(), (std::vector<std::string>{"USER joe", "PASS anything"}));
}

TEST(ScriptedServer, LineAfterTheLastStepIsReported) {
    ScriptedServer server({"S: +OK hi"});
    {
        RawClient client(server.Port());
        client.Line();
        client.Send("QUIT");
    }
    EXPECT_NE(server.Finish().find("after the last step the client sent \"QUIT\""),
              std::string::npos);
}

TEST(ScriptedServer, ReportNamesTheBrokenStepAndTheTranscript) {
    std::string report;
    {
        ScriptedServer server({"S: +OK hi", "C: USER joe", "S: +OK", "C: PASS secret"});
        RawClient client(server.Port());
        client.Line();
        client.Ask("USER joe");
        client.Send("PASS wrong");
        report = server.Finish();
    }
    EXPECT_NE(report.find("step 4 \"C: PASS secret\": the client sent \"PASS wrong\""),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  C: USER joe\n  C: PASS wrong\n"), std::string::npos) << report;
}

TEST(ScriptedServer, ClientThatNeverConnectsIsReported) {
    ScriptedServer server({"S: +OK"}, {.acceptTimeout = std::chrono::milliseconds(50)});
    EXPECT_NE(server.Finish().find("never connected"), std::string::npos);
}

}  // namespace
}  // namespace mailtest
