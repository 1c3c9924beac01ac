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
#include <iterator>
#include <string>
#include <vector>

#include "tests/servers/MailServers.h"
#include "tests/servers/ScriptedServer.h"

namespace mailtest {
namespace {

// Minimal blocking client on loopback that drives the fixture servers directly. Line splits on CR
// LF only and returns the sentinel "<timeout>" after 10 s without data, or "<closed>" at end of
// stream. Both sentinels begin with '<', which the callers' read loops test for, so the loops end
// on a dead connection.
class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        // A refused connection throws, failing the test that builds the client.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("connect failed");
        }
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Send(const std::string& line) { SendRaw(line + "\r\n"); }
    void SendRaw(const std::string& data) {
        // A short send fails the test; ASSERT returns only from SendRaw, so the test body goes on.
        ASSERT_EQ(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(data.size()));
    }
    // One line without its CR LF; "<closed>" at end of stream.
    std::string Line() {
        for (;;) {
            // Unlike the scripted server's reader, only CR LF ends a line here, so a bare LF stays
            // inside the returned line.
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
    // Sends one command and returns the first line of its reply; multi-line bodies are read
    // afterwards with Line or Body.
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
    // The second body line begins with a dot, so the POP3 server doubles it when sending; the
    // expected body below has three dots.
    const std::string message = "Subject: seeded\r\n\r\n..dot line\r\nend\r\n";
    servers.Seed(user, message);

    RawClient pop(servers.pop3Port);
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("USER " + user).starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("PASS " + servers.pop3Password).starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("STAT").starts_with("+OK 1 "));
    EXPECT_TRUE(pop.Ask("RETR 1").starts_with("+OK"));
    std::string received;
    // Reads the multi-line reply up to the lone "." terminator, or stops at a sentinel.
    for (std::string line = pop.Line(); line != "." && line[0] != '<'; line = pop.Line()) {
        received += line + "\r\n";
    }
    EXPECT_EQ(received, "Subject: seeded\r\n\r\n...dot line\r\nend\r\n");  // dot-stuffed
    // DELE only marks the message: the mailbox still holds it until QUIT ends the session, and
    // afterwards it is empty.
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
    // USER is accepted for the fresh name; the refusal comes at PASS.
    EXPECT_TRUE(pop.Ask("PASS wrong").starts_with("-ERR"));
}

// The plain side of the TLS ports; the TLS side is tested with our client in
// tests/mail/real_tls_test.cpp.
TEST(DovecotFixture, PlainPortOffersStlsAndStillTakesPlainLogins) {
    const auto servers = MailServers::FromEnvironment();
    // The STARTTLS port and the plain port are the same port.
    EXPECT_EQ(servers.pop3StartTlsPort, servers.pop3Port);
    RawClient pop(servers.pop3StartTlsPort);
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    // CAPA's status line is exactly "+OK", with the capability lines following it up to ".".
    EXPECT_EQ(pop.Ask("CAPA"), "+OK");
    std::vector<std::string> capabilities;
    for (std::string line = pop.Line(); line != "." && line[0] != '<'; line = pop.Line()) {
        capabilities.push_back(line);
    }
    EXPECT_NE(std::find(capabilities.begin(), capabilities.end(), "STLS"), capabilities.end());
    // PLAIN for passwords, the OAuth2 mechanisms for the authorization
    // server's tokens.
    EXPECT_NE(std::find(capabilities.begin(), capabilities.end(), "SASL PLAIN XOAUTH2 OAUTHBEARER"),
              capabilities.end());
    // Logging in without STLS still works on this port.
    EXPECT_TRUE(pop.Ask("USER " + MailServers::UniqueName("selftest")).starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("PASS " + servers.pop3Password).starts_with("+OK"));
}

TEST(DovecotFixture, TlsPortsAreDistinctAndTheSelfSignedFingerprintIsWellFormed) {
    const auto servers = MailServers::FromEnvironment();
    // The three ports must all differ.
    EXPECT_NE(servers.pop3sPort, servers.pop3Port);
    EXPECT_NE(servers.pop3sSelfSignedPort, servers.pop3sPort);
    EXPECT_NE(servers.pop3sSelfSignedPort, servers.pop3Port);
    const std::string& fp = servers.selfSignedFingerprint;
    // 95 characters is 32 bytes as two uppercase hex digits each, with 31 colons between them (32
    // * 2 + 31); the colons sit at every index i where i % 3 == 2, i.e. 2, 5, 8 and so on.
    ASSERT_EQ(fp.size(), 95U) << fp;
    for (std::size_t i = 0; i < fp.size(); ++i) {
        const bool hex = (fp[i] >= '0' && fp[i] <= '9') || (fp[i] >= 'A' && fp[i] <= 'F');
        EXPECT_TRUE(i % 3 == 2 ? fp[i] == ':' : hex) << fp << " at " << i;
    }
    // The CA file must be PEM: its first line is the certificate header.
    std::ifstream ca(servers.testCaFile);
    std::string first;
    std::getline(ca, first);
    EXPECT_EQ(first, "-----BEGIN CERTIFICATE-----") << servers.testCaFile;
}

// Standard base64 with '=' padding, three input bytes to four output characters. A group of n
// bytes (1 to 3) is shifted into 24 bits with zero fill. Characters k = 0..n are taken from those
// bits and the rest become '=': one byte gives two characters and "==", two bytes give three
// characters and "=".
std::string Base64(std::string_view data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, data.size() - i);
        unsigned bits = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // The cast to unsigned char keeps bytes of 0x80 and above from sign-extending into the
            // high bits.
            bits = (bits << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0U);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? kAlphabet[(bits >> (18 - 6 * k)) & 0x3FU] : '=';
        }
    }
    return out;
}

// Lines of a multi-line reply up to its ".", without the status line.
std::vector<std::string> Body(RawClient& client) {
    std::vector<std::string> lines;
    for (std::string line = client.Line(); line != "." && line[0] != '<'; line = client.Line()) {
        lines.push_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

// The record is read at once after each reply, never waited for: the proxy
// writes a command down before it passes it on.
TEST(RecordingProxy, EachCommandIsRecordedBeforeItsReplyAndThePasswordIsMasked) {
    const auto servers = MailServers::FromEnvironment();
    const std::string user = MailServers::UniqueName("recorded");
    // The body line starting with a dot arrives doubled through the proxy, as it does from the
    // server itself.
    servers.Seed(user, "Subject: through the proxy\r\n\r\n.starts with a dot\r\n");

    RawClient pop(servers.pop3RecordingPort);
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    EXPECT_TRUE(pop.Ask("USER " + user).starts_with("+OK"));
    // Checked at once after the reply, with no waiting, as the note above the test explains.
    EXPECT_EQ(servers.RecordedCommands(user), (Lines{"USER " + user}));
    EXPECT_TRUE(pop.Ask("PASS " + servers.pop3Password).starts_with("+OK"));
    // The PASS argument is masked in the record.
    EXPECT_EQ(servers.RecordedCommands(user), (Lines{"USER " + user, "PASS ***"}));
    EXPECT_TRUE(pop.Ask("STAT").starts_with("+OK 1 "));
    EXPECT_EQ(servers.RecordedCommands(user).size(), 3U);
    EXPECT_TRUE(pop.Ask("RETR 1").starts_with("+OK"));
    EXPECT_EQ(Body(pop), (Lines{"Subject: through the proxy", "", "..starts with a dot"}));
    EXPECT_TRUE(pop.Ask("QUIT").starts_with("+OK"));
    EXPECT_EQ(servers.RecordedCommands(user),
              (Lines{"USER " + user, "PASS ***", "STAT", "RETR 1", "QUIT"}));

    // Besides the masked lines, the password must not appear anywhere in the raw record file.
    std::ifstream file(servers.recordedDir / RecordedFileName(user));
    const std::string whole{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(whole.find(servers.pop3Password), std::string::npos) << whole;
}

TEST(RecordingProxy, PipelinedCommandsAreRecordedOneLineEachInOrder) {
    const auto servers = MailServers::FromEnvironment();
    const std::string user = MailServers::UniqueName("pipelined");
    const std::string one = "Subject: one\r\n\r\nbody\r\n";
    const std::string two = "Subject: two\r\n\r\nbody\r\n";
    servers.Seed(user, one);
    servers.Seed(user, two);

    RawClient pop(servers.pop3RecordingPort);
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    // Both login commands go in one write; the proxy must still record them as two lines, and the
    // two replies come back in order.
    pop.SendRaw("USER " + user + "\r\nPASS " + servers.pop3Password + "\r\n");
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    pop.SendRaw("STAT\r\nUIDL\r\nTOP 1 0\r\nTOP 2 0\r\n");
    // STAT reports the octet sum of the seeded messages: each is 22 bytes here, so the reply is
    // "+OK 2 44".
    EXPECT_EQ(pop.Line(), "+OK 2 " + std::to_string(one.size() + two.size()));
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    // UIDL lists one line per message.
    EXPECT_EQ(Body(pop).size(), 2U);
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    // TOP n 0 gives the headers and the blank line that ends them, with no body lines.
    EXPECT_EQ(Body(pop), (Lines{"Subject: one", ""}));
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    EXPECT_EQ(Body(pop), (Lines{"Subject: two", ""}));
    // A command split over two writes is still one line.
    pop.SendRaw("NO");
    pop.SendRaw("OP\r\n");
    EXPECT_TRUE(pop.Line().starts_with("+OK"));
    EXPECT_EQ(servers.RecordedCommands(user),
              (Lines{"USER " + user, "PASS ***", "STAT", "UIDL", "TOP 1 0", "TOP 2 0", "NOOP"}));
}

TEST(RecordingProxy, AuthPlainNamesTheUserAndItsSecretsAreMasked) {
    const auto servers = MailServers::FromEnvironment();
    const std::string viaChallenge = MailServers::UniqueName("authplain");
    const std::string initial = MailServers::UniqueName("authplain");
    // PLAIN's response is an empty authorization identity, NUL, the user, NUL and the password, in
    // base64.
    const auto plain = [&](const std::string& user) {
        return Base64(std::string("\0", 1) + user + std::string("\0", 1) + servers.pop3Password);
    };
    {
        RawClient pop(servers.pop3RecordingPort);
        EXPECT_TRUE(pop.Line().starts_with("+OK"));
        EXPECT_EQ(pop.Ask("CAPA"), "+OK");
        // Drains CAPA's capability lines so the next reply read is that of AUTH PLAIN.
        Body(pop);
        // "+ " is the server's continuation request for the base64 response.
        EXPECT_TRUE(pop.Ask("AUTH PLAIN").starts_with("+ "));
        EXPECT_TRUE(pop.Ask(plain(viaChallenge)).starts_with("+OK"));
        // The lines before the login went to the user's file with the login.
        EXPECT_EQ(servers.RecordedCommands(viaChallenge), (Lines{"CAPA", "AUTH PLAIN", "***"}));
        // Nothing was seeded for this user, so the mailbox is empty after login.
        EXPECT_TRUE(pop.Ask("STAT").starts_with("+OK 0 "));
    }
    {
        RawClient pop(servers.pop3RecordingPort);
        EXPECT_TRUE(pop.Line().starts_with("+OK"));
        // Initial response on the same line: only the part after the mechanism is masked, as the
        // expected record "AUTH PLAIN ***" below shows.
        EXPECT_TRUE(pop.Ask("AUTH PLAIN " + plain(initial)).starts_with("+OK"));
        EXPECT_TRUE(pop.Ask("QUIT").starts_with("+OK"));
    }
    // Each login's lines went to its own user's file, and the STAT sent after the first login
    // joined that user's record.
    EXPECT_EQ(servers.RecordedCommands(viaChallenge), (Lines{"CAPA", "AUTH PLAIN", "***", "STAT"}));
    EXPECT_EQ(servers.RecordedCommands(initial), (Lines{"AUTH PLAIN ***", "QUIT"}));
}

TEST(RecordingProxy, ForgottenCommandsAreGoneAndTheNextSessionIsRecordedAlone) {
    const auto servers = MailServers::FromEnvironment();
    const std::string user = MailServers::UniqueName("forgotten");
    // Each call runs one logged-in connection and ends it by destroying the client, without QUIT.
    const auto session = [&](const std::string& command) {
        RawClient pop(servers.pop3RecordingPort);
        EXPECT_TRUE(pop.Line().starts_with("+OK"));
        EXPECT_TRUE(pop.Ask("USER " + user).starts_with("+OK"));
        EXPECT_TRUE(pop.Ask("PASS " + servers.pop3Password).starts_with("+OK"));
        EXPECT_TRUE(pop.Ask(command).starts_with("+OK"));
    };
    session("STAT");
    EXPECT_EQ(servers.RecordedCommands(user), (Lines{"USER " + user, "PASS ***", "STAT"}));
    // Forgetting empties the user's record at once; the next session's lines start a fresh one.
    servers.ForgetRecordedCommands(user);
    EXPECT_TRUE(servers.RecordedCommands(user).empty());
    session("NOOP");
    EXPECT_EQ(servers.RecordedCommands(user), (Lines{"USER " + user, "PASS ***", "NOOP"}));
}

// Letters, digits and . - + @ are kept, while slashes become '_', and so does the first dot of
// "../etc/passwd" while its second dot stays. Each byte counts: the two three-byte UTF-8
// characters and the space of the fourth name give seven underscores. An empty name becomes "_".
TEST(RecordingProxy, UserNamesBecomeSafeFileNames) {
    EXPECT_EQ(RecordedFileName("pass-1234-5"), "pass-1234-5.log");
    EXPECT_EQ(RecordedFileName("Mixed.Case+tag@example.test"), "Mixed.Case+tag@example.test.log");
    EXPECT_EQ(RecordedFileName("../etc/passwd"), "_._etc_passwd.log");
    EXPECT_EQ(RecordedFileName("名前 x"), "_______x.log");
    EXPECT_EQ(RecordedFileName(""), "_.log");
}

TEST(SmtpCatcher, StartTlsPortRefusesMailAndHidesAuthBeforeTls) {
    const auto servers = MailServers::FromEnvironment();
    RawClient smtp(servers.smtpStartTlsPort);
    EXPECT_TRUE(smtp.Line().starts_with("220"));
    smtp.Send("EHLO tester");
    std::vector<std::string> ehlo;
    // EHLO's reply lines have '-' at index 3 except the last; the loop stops after that one or at
    // a sentinel.
    for (std::string line = smtp.Line(); line[0] != '<'; line = smtp.Line()) {
        ehlo.push_back(line);
        if (line.size() < 4 || line[3] != '-') {
            break;
        }
    }
    EXPECT_NE(std::find(ehlo.begin(), ehlo.end(), "250-STARTTLS"), ehlo.end());
    for (const auto& line : ehlo) {
        // No capability may begin with AUTH before TLS; index 4 skips the code and its separator.
        EXPECT_FALSE(line.substr(4).starts_with("AUTH")) << line;
    }
    // AUTH and MAIL are both refused with 530 until STARTTLS, and the test ends at the 220 answer
    // without a TLS handshake.
    EXPECT_EQ(smtp.Ask("AUTH PLAIN AGNhdGNoZXItdXNlcgBjYXRjaGVyLVNlY3JldC05"),
              "530 Must issue a STARTTLS command first");
    EXPECT_EQ(smtp.Ask("MAIL FROM:<me@example.test>"), "530 Must issue a STARTTLS command first");
    EXPECT_TRUE(smtp.Ask("STARTTLS").starts_with("220"));
}

TEST(SmtpCatcher, StoresMessageWithEnvelopeAndRefusesChosenRecipient) {
    const auto servers = MailServers::FromEnvironment();
    const std::string to = MailServers::UniqueName("Caught") + "@example.test";
    const std::string refused = MailServers::UniqueName("refused") + "@example.test";
    const std::string later = MailServers::UniqueName("later") + "@example.test";
    // A refused recipient gets 550 unless a code is given; 451 makes a temporary refusal with its
    // own text.
    servers.RefuseRecipient(refused);
    servers.RefuseRecipient(later, 451);

    RawClient smtp(servers.smtpPort);
    EXPECT_TRUE(smtp.Line().starts_with("220"));
    EXPECT_EQ(smtp.Ask("HELO tester"), "250 catcher.test");
    EXPECT_TRUE(smtp.Ask("MAIL FROM:<me@example.test>").starts_with("250"));
    EXPECT_EQ(smtp.Ask("RCPT TO:<" + refused + ">"),
              "550 5.1.1 <" + refused + ">: Recipient address rejected");
    EXPECT_EQ(smtp.Ask("RCPT TO:<" + later + ">"),
              "451 4.2.1 <" + later + ">: Recipient address refused for now");
    // The transaction goes on after the refused recipients, and only the accepted one ends up in
    // the envelope.
    EXPECT_TRUE(smtp.Ask("RCPT TO:<" + to + ">").starts_with("250"));
    EXPECT_TRUE(smtp.Ask("DATA").starts_with("354"));
    // Send adds CR LF after the final ".", which ends the data; the doubled dot is unstuffed, so
    // the stored data holds ".dot".
    smtp.Send("Subject: hello\r\n\r\n..dot\r\n.");
    EXPECT_TRUE(smtp.Line().starts_with("250"));
    smtp.Send("QUIT");

    // Read after the 250 to the data, by which point the message has been stored; QUIT's reply is
    // never read.
    const auto caught = servers.Caught(to);
    ASSERT_EQ(caught.size(), 1U);
    EXPECT_EQ(caught[0].helo, "tester");
    EXPECT_EQ(caught[0].mailFrom, "me@example.test");
    EXPECT_EQ(caught[0].recipients, std::vector<std::string>{to});
    EXPECT_EQ(caught[0].data, "Subject: hello\r\n\r\n.dot\r\n");
    EXPECT_TRUE(servers.Caught(refused).empty());
    EXPECT_TRUE(servers.Caught(later).empty());
}

TEST(ScriptedServer, ClientKeepingToTheScriptPasses) {
    // The B: step's text holds a backslash and n, sent as a bare LF with nothing appended, so for
    // this client the following "-ERR no" continues the same CR LF line.
    ScriptedServer server({"S: +OK hi", "C: USER joe", "B: +OK\\n", "C~ PASS ", "S: -ERR no"});
    {
        RawClient client(server.Port());
        EXPECT_EQ(client.Line(), "+OK hi");
        // Both lines are sent before any reply is read; the server takes them in turn from its
        // buffer, matching USER exactly and PASS by prefix.
        client.Send("USER joe");
        client.Send("PASS anything");
        EXPECT_EQ(client.Line(), "+OK\n-ERR no");  // the bare LF reaches the client as sent
    }
    // The client was closed at the end of the block, so the server saw the hang-up it waits for
    // after the last step.
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.ClientLines(), (std::vector<std::string>{"USER joe", "PASS anything"}));
}

TEST(ScriptedServer, LineAfterTheLastStepIsReported) {
    ScriptedServer server({"S: +OK hi"});
    {
        RawClient client(server.Port());
        client.Line();
        // QUIT comes after the script has ended; the server records and reports it, and the
        // client's close then ends the conversation.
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
        // Finish is called while the client is still connected: the mismatch at step 4 ends the
        // conversation at once, so no hang-up is waited for.
        report = server.Finish();
    }
    EXPECT_NE(report.find("step 4 \"C: PASS secret\": the client sent \"PASS wrong\""),
              std::string::npos)
        << report;
    // The transcript lists every client line with a "  C: " prefix, the wrong one included.
    EXPECT_NE(report.find("  C: USER joe\n  C: PASS wrong\n"), std::string::npos) << report;
}

TEST(ScriptedServer, ClientThatNeverConnectsIsReported) {
    // Only the accept timeout is shortened, to 50 ms; the other timeouts keep their defaults, and
    // nothing ever connects.
    ScriptedServer server({"S: +OK"}, {.acceptTimeout = std::chrono::milliseconds(50)});
    EXPECT_NE(server.Finish().find("never connected"), std::string::npos);
}

}  // namespace
}  // namespace mailtest
