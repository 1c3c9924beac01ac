// The TLS stream against real TLS servers (tests/servers/tls_line_server.py)
// whose certificates `openssl` makes at test time: a test authority, a valid
// certificate, one for another name, an expired one and a self-signed one.

#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jtext/jconvert.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/Pop3Client.h"
#include "mail/SystemTrust.h"
#include "mail/TcpStream.h"
#include "mail/TlsStream.h"
#include "tests/mail/TlsServers.h"
#include "tests/servers/ScriptedServer.h"

namespace {

using mail::CertificateError;
using mail::CertificateProblem;
using mail::ConnectionOptions;
using mail::LineConnection;
using mail::MailError;
using mail::TcpStream;
using mail::TlsOptions;
using mail::TlsStream;
using mail::test::TlsServers;
using Clock = std::chrono::steady_clock;

// Builds the n-byte block the big-transfer test sends and compares, where byte i is (i * 31 + 7)
// masked to 8 bits: byte 0 is 7, byte 1 is 38 and byte 9 is 286 & 0xFF = 30. The tls_line_server's
// SEND and RECV must produce and expect these same bytes, so the formula has to stay in step with
// it.
std::string Pattern(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    }
    return out;
}

// Shared by every TlsStreamTest in the suite so the servers and their certificates are made once;
// it is created in SetUpTestSuite and deleted in TearDownTestSuite.
TlsServers* servers = nullptr;

class TlsStreamTest : public ::testing::Test {
protected:
    // The null check keeps a second call from starting a second set of servers while the first is
    // still referenced.
    static void SetUpTestSuite() {
        if (servers == nullptr) {
            servers = new TlsServers();
        }
    }
    // Resetting to null after the delete lets a later SetUpTestSuite build a fresh set instead of
    // using a dangling pointer.
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }
    // Error() is non-empty when the servers could not be started; the assertion stops each test
    // here rather than letting it fail later on a connection.
    void SetUp() override { ASSERT_EQ(servers->Error(), ""); }

    // Connect timeout 10 s and a read timeout of 20 s unless a test asks for less; the timeout
    // tests pass 400 ms.
    static mail::ConnectionOptions Options(int readTimeoutMs = 20'000) {
        mail::ConnectionOptions options;
        options.connectTimeoutMs = 10'000;
        options.readTimeoutMs = readTimeoutMs;
        return options;
    }
    // Trusts the test authority's file only: no pin, and no shared SystemTrust object.
    static TlsOptions TrustTestCa() { return TlsOptions{servers->File("ca.pem"), "", nullptr}; }
    // The TlsStream constructor runs the handshake on the connected TcpStream, so any refusal or
    // failure is thrown from here. The host is used both to connect and as the name the
    // certificate is checked against.
    static std::unique_ptr<TlsStream> Open(const std::string& host, const std::string& kind,
                                           const TlsOptions& tls,
                                           mail::ConnectionOptions options = Options()) {
        auto tcp = std::make_unique<TcpStream>(host, servers->Port(kind), std::move(options));
        return std::make_unique<TlsStream>(std::move(tcp), host, tls);
    }
};

// Reads lines and exact byte counts straight from a stream.
class Reader {
public:
    explicit Reader(mail::ByteStream& stream) : stream_(stream) {}
    // Strips the LF and one CR before it; if the stream ends first, the text "(closed)" is
    // returned and any partial line stays in the buffer.
    std::string Line() {
        for (;;) {
            const auto lf = buffer_.find('\n');
            if (lf != std::string::npos) {
                std::string line = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                return line;
            }
            if (!More()) {
                return "(closed)";
            }
        }
    }
    // Returns fewer than n bytes only when the stream ends before n have arrived, so a short
    // result fails the caller's comparison instead of hanging.
    std::string Bytes(std::size_t n) {
        while (buffer_.size() < n && More()) {
        }
        std::string out = buffer_.substr(0, n);
        buffer_.erase(0, out.size());
        return out;
    }

private:
    // Reads at most 16 KiB per call. A Read of 0 is taken as the end of the stream, and that is
    // the only way this returns false.
    bool More() {
        char chunk[16 * 1024];
        const std::size_t n = stream_.Read(chunk, sizeof chunk);
        buffer_.append(chunk, n);
        return n > 0;
    }
    mail::ByteStream& stream_;
    std::string buffer_;
};

// Works means connected and talked, Refused means a CertificateError, and Fails means any other
// MailError.
enum class Outcome { Works, Refused, Fails };

struct ConnectCase {
    const char* name;
    const char* host;
    const char* server;  // kind of server, see tls_line_server.py
    bool trustTestCa;
    const char* pinOf;  // certificate whose fingerprint is pinned, "" for none
    // Only read when pinOf is not empty.
    bool pinAsTyped;    // the pin in lower case without colons
    Outcome outcome;
    // Unused for Works and Fails cases, which put kNone there.
    CertificateProblem problem;  // when Refused
    const char* words;           // in the message when refused or failed
    const char* shownCert;       // certificate the server shows
};

// Placeholder problem for cases that expect no CertificateError; it is never compared unless a
// case is Refused.
constexpr auto kNone = CertificateProblem::Other;

// Each case sets the host to connect by, which server answers, what the client trusts or pins, and
// the expected outcome. The words are substrings searched for in the error message, and shownCert
// names the certificate whose fingerprint the stream or error must report; it is empty when the
// handshake fails before a certificate is seen.
const ConnectCase kConnectCases[] = {
    {"ValidByAddress", "127.0.0.1", "valid", true, "", false, Outcome::Works, kNone, "", "valid"},
    {"ValidByName", "localhost", "valid", true, "", false, Outcome::Works, kNone, "", "valid"},
    {"UnknownIssuer", "127.0.0.1", "valid", false, "", false, Outcome::Refused,
     CertificateProblem::UnknownIssuer,
     "の証明書を信頼できません　発行者を信頼できません(発行者:CN=Vestrel Test CA", "valid"},
    {"OtherNameByAddress", "127.0.0.1", "othername", true, "", false, Outcome::Refused,
     CertificateProblem::HostMismatch, "サーバー名と一致しません(発行先:CN=mail.other.example",
     "othername"},
    {"OtherNameByName", "localhost", "othername", true, "", false, Outcome::Refused,
     CertificateProblem::HostMismatch, "サーバー名と一致しません(発行先:CN=mail.other.example",
     "othername"},
    {"Expired", "127.0.0.1", "expired", true, "", false, Outcome::Refused,
     CertificateProblem::Expired, "有効期限が切れています(有効期限:2020-02-01 00:00:00 UTC)",
     "expired"},
    {"SelfSigned", "127.0.0.1", "selfsigned", false, "", false, Outcome::Refused,
     CertificateProblem::SelfSigned, "自己署名の証明書です", "selfsigned"},
    {"SelfSignedBesideTestCa", "localhost", "selfsigned", true, "", false, Outcome::Refused,
     CertificateProblem::SelfSigned, "自己署名の証明書です", "selfsigned"},
    {"SelfSignedPinned", "127.0.0.1", "selfsigned", false, "selfsigned", false, Outcome::Works,
     kNone, "", "selfsigned"},
    {"SelfSignedPinnedAsTyped", "localhost", "selfsigned", false, "selfsigned", true,
     Outcome::Works, kNone, "", "selfsigned"},
    // A pin stands for the user's trust in exactly this certificate: the
    // name and chain checks it replaces do not apply.
    {"OtherNamePinned", "127.0.0.1", "othername", false, "othername", false, Outcome::Works, kNone,
     "", "othername"},
    {"WrongPin", "127.0.0.1", "selfsigned", false, "valid", false, Outcome::Refused,
     CertificateProblem::FingerprintMismatch,
     "以前に信頼した証明書から変わっています(信頼したSHA-256:", "selfsigned"},
    {"WrongPinOverValidChain", "127.0.0.1", "valid", true, "selfsigned", false, Outcome::Refused,
     CertificateProblem::FingerprintMismatch,
     "以前に信頼した証明書から変わっています(信頼したSHA-256:", "valid"},
    {"ProtocolTooOld", "127.0.0.1", "old", true, "", false, Outcome::Fails, kNone,
     "とのTLSの開始に失敗しました　サーバーがTLS 1.2以上に対応していません　詳細:", ""},
    {"PlainServer", "127.0.0.1", "starttls", true, "", false, Outcome::Fails, kNone,
     "とのTLSの開始に失敗しました　このポートのサーバーはTLSで話していないようです　詳細:wrong "
     "version number",
     ""},
};

// An ASSERT inside the loop ends the whole test on the first case that takes the wrong branch;
// SCOPED_TRACE names that case in the output.
TEST_F(TlsStreamTest, ConnectTable) {
    for (const ConnectCase& c : kConnectCases) {
        SCOPED_TRACE(c.name);
        TlsOptions tls;
        if (c.trustTestCa) {
            tls.caFile = servers->File("ca.pem");
        }
        // A pin is the OpenSSL-style fingerprint: 32 upper-case hex pairs joined by colons, so 32
        // * 2 + 31 = 95 characters.
        if (*c.pinOf != '\0') {
            tls.pinnedSha256 = servers->OpensslFingerprint(c.pinOf);
            ASSERT_EQ(tls.pinnedSha256.size(), 95u);
            // Turns the 95-character form into the 64 lower-case hex digits a user might type, to
            // check the stream normalizes the pin before comparing.
            if (c.pinAsTyped) {
                std::string typed;
                for (const char ch : tls.pinnedSha256) {
                    if (ch != ':') {
                        typed += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    }
                }
                tls.pinnedSha256 = typed;
            }
        }
        // Cases without a shown certificate expect an empty fingerprint; those are the Fails
        // cases, which never read it.
        const std::string shownFingerprint =
            *c.shownCert != '\0' ? servers->OpensslFingerprint(c.shownCert) : "";
        try {
            auto stream = Open(c.host, c.server, tls);
            // Reaching this line means the handshake passed, so any case other than Works fails
            // here.
            ASSERT_EQ(c.outcome, Outcome::Works) << "connected, expected a refusal";
            EXPECT_EQ(stream->Certificate().sha256, shownFingerprint);
            EXPECT_TRUE(stream->Protocol() == "TLSv1.3" || stream->Protocol() == "TLSv1.2")
                << stream->Protocol();
            // The real consumer: lines both ways.
            mail::LineConnection lines(std::move(stream));
            EXPECT_EQ(lines.ReadLine(), std::string("+OK tls ") + c.server);
            lines.WriteLine("ECHO こんにちは over TLS");
            EXPECT_EQ(lines.ReadLine(), "こんにちは over TLS");
            lines.WriteLine("QUIT");
            EXPECT_EQ(lines.ReadLine(), "+OK bye");
            lines.Close();
        } catch (const CertificateError& e) {
            ASSERT_EQ(c.outcome, Outcome::Refused) << e.what();
            EXPECT_EQ(e.problem(), c.problem) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.host), std::string::npos) << e.what();
            EXPECT_EQ(e.host(), c.host);
            EXPECT_EQ(e.certificate().sha256, shownFingerprint);
            EXPECT_NE(e.certificate().subject.find("O=Vestrel Test"), std::string::npos)
                << e.certificate().subject;
            EXPECT_FALSE(e.certificate().issuer.empty());
            EXPECT_FALSE(e.certificate().notBefore.empty());
            EXPECT_FALSE(e.certificate().notAfter.empty());
        } catch (const MailError& e) {
            // Failures other than certificate refusals carry no certificate, only the words and
            // the host.
            ASSERT_EQ(c.outcome, Outcome::Fails) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.host), std::string::npos) << e.what();
        }
    }
}

// Checks the exact subject, issuer, validity and fingerprint a refusal carries, and that the
// expiry and the other name appear in the message. Each try block FAILs if the handshake is
// accepted.
TEST_F(TlsStreamTest, RefusalCarriesWhatTheDialogShows) {
    try {
        (void)Open("127.0.0.1", "expired", TrustTestCa());
        FAIL() << "an expired certificate was accepted";
    } catch (const CertificateError& e) {
        EXPECT_EQ(e.problem(), CertificateProblem::Expired);
        // `openssl ca` puts the names in its policy order.
        EXPECT_EQ(e.certificate().subject, "O=Vestrel Test,CN=localhost");
        EXPECT_EQ(e.certificate().issuer, "CN=Vestrel Test CA,O=Vestrel Test");
        EXPECT_EQ(e.certificate().notBefore, "2020-01-01 00:00:00 UTC");
        EXPECT_EQ(e.certificate().notAfter, "2020-02-01 00:00:00 UTC");
        EXPECT_EQ(e.certificate().sha256, servers->OpensslFingerprint("expired"));
        EXPECT_NE(std::string(e.what()).find("2020-02-01"), std::string::npos) << e.what();
    }
    try {
        (void)Open("localhost", "othername", TrustTestCa());
        FAIL() << "a certificate for another name was accepted";
    } catch (const CertificateError& e) {
        EXPECT_EQ(e.certificate().subject, "CN=mail.other.example,O=Vestrel Test");
        EXPECT_NE(std::string(e.what()).find("mail.other.example"), std::string::npos) << e.what();
    }
}

// The server answers SNI with the name the client sent, or "(none)". Connecting by an IP address
// must send no server name, while connecting by a host name sends it.
TEST_F(TlsStreamTest, ServerNameIsSentForHostNamesOnly) {
    struct {
        const char* host;
        const char* sent;
    } const cases[] = {{"localhost", "localhost"}, {"127.0.0.1", "(none)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        auto stream = Open(c.host, "valid", TrustTestCa());
        Reader in(*stream);
        EXPECT_EQ(in.Line(), "+OK tls valid");
        stream->Write("SNI\r\n");
        EXPECT_EQ(in.Line(), c.sent);
    }
}

// SEND n makes the server send n pattern bytes, and RECV n makes it read n bytes and answer "+OK
// match" if they equal the pattern. The sizes cover one byte, exactly one 16 KiB TLS record, one
// byte past it, and several megabytes.
TEST_F(TlsStreamTest, ReadsAndWritesOfAnySize) {
    auto stream = Open("127.0.0.1", "valid", TrustTestCa());
    Reader in(*stream);
    ASSERT_EQ(in.Line(), "+OK tls valid");
    for (const std::size_t size : {std::size_t{1}, std::size_t{16'384}, std::size_t{16'385},
                                   std::size_t{3 * 1024 * 1024 + 17}}) {
        SCOPED_TRACE(size);
        stream->Write("SEND " + std::to_string(size) + "\r\n");
        EXPECT_EQ(in.Bytes(size), Pattern(size));
        // One write of the whole block, far beyond a TLS record and the
        // socket buffers.
        stream->Write("RECV " + std::to_string(size) + "\r\n" + Pattern(size));
        EXPECT_EQ(in.Line(), "+OK match");
    }
}

// The Reader over the plain socket sits in its own scope so it cannot be used once the socket
// belongs to the TlsStream; it must not have read past "+OK begin", or those bytes would be lost
// to the TLS layer.
TEST_F(TlsStreamTest, StartTlsAfterPlainLinesOnTheSameSocket) {
    auto tcp = std::make_unique<TcpStream>("127.0.0.1", servers->Port("starttls"), Options());
    {
        Reader plain(*tcp);
        EXPECT_EQ(plain.Line(), "+OK plain");
        tcp->Write("STLS\r\n");
        EXPECT_EQ(plain.Line(), "+OK begin");
    }
    // The handshake runs on the already-used socket, and the certificate must be the valid one.
    TlsStream stream(std::move(tcp), "127.0.0.1", TrustTestCa());
    EXPECT_EQ(stream.Certificate().sha256, servers->OpensslFingerprint("valid"));
    Reader in(stream);
    EXPECT_EQ(in.Line(), "+OK tls starttls");
    stream.Write("ECHO upgraded\r\n");
    EXPECT_EQ(in.Line(), "upgraded");
}

// The empty TlsOptions has no CA file and no pin, so only the system store is consulted, and that
// does not hold the test authority.
TEST_F(TlsStreamTest, StartTlsRefusesAnUntrustedCertificate) {
    auto tcp = std::make_unique<TcpStream>("localhost", servers->Port("starttls"), Options());
    Reader plain(*tcp);
    EXPECT_EQ(plain.Line(), "+OK plain");
    tcp->Write("STLS\r\n");
    EXPECT_EQ(plain.Line(), "+OK begin");
    try {
        TlsStream stream(std::move(tcp), "localhost", TlsOptions{});
        FAIL() << "the test authority is not in the system store";
    } catch (const CertificateError& e) {
        EXPECT_EQ(e.problem(), CertificateProblem::UnknownIssuer) << e.what();
    }
}

// Puts SSL_CERT_FILE back however the test ends.
class CertFileVariable {
public:
    CertFileVariable() {
        if (const char* was = std::getenv("SSL_CERT_FILE")) {
            was_ = was;
        }
    }
    ~CertFileVariable() {
        if (was_) {
            ::setenv("SSL_CERT_FILE", was_->c_str(), 1);
        } else {
            ::unsetenv("SSL_CERT_FILE");
        }
    }
    CertFileVariable(const CertFileVariable&) = delete;
    CertFileVariable& operator=(const CertFileVariable&) = delete;

private:
    std::optional<std::string> was_;
};

// The trust files are read once and kept between connections; what a file
// holds when a connection starts is what that connection trusts. Here the
// file SSL_CERT_FILE names holds the test authority or not.
TEST_F(TlsStreamTest, SystemTrustFileCountsAsItIsWhenConnecting) {
    namespace fs = std::filesystem;
    // The file starts out absent; the first check expects no trust from it.
    const fs::path file = fs::path(servers->File("system-trust.pem"));
    const CertFileVariable restore;
    ASSERT_EQ(::setenv("SSL_CERT_FILE", file.c_str(), 1), 0);
    // Writes a copy next to the file and renames it over the file, so the path points to a new
    // file at once rather than to one being rewritten.
    const auto replaceWith = [&file](const std::string& source) {
        const fs::path next = file.string() + ".new";
        fs::copy_file(source, next, fs::copy_options::overwrite_existing);
        fs::rename(next, file);
    };
    // One kept reading for every connection, as the window keeps it.
    TlsOptions options;
    // This one SystemTrust is shared by every connection below, so each check shows whether it
    // noticed the file changing since it was last read.
    options.systemTrust = std::make_shared<mail::SystemTrust>();
    // A refusal must be UnknownIssuer; any other MailError is not caught and ends the test.
    const auto trusted = [&options] {
        try {
            (void)Open("localhost", "valid", options);
            return true;
        } catch (const CertificateError& e) {
            EXPECT_EQ(e.problem(), CertificateProblem::UnknownIssuer) << e.what();
            return false;
        }
    };

    EXPECT_FALSE(trusted()) << "no file yet";
    replaceWith(servers->File("ca.pem"));
    EXPECT_TRUE(trusted());
    EXPECT_TRUE(trusted()) << "the file as kept";
    // A file holding only the self-signed certificate has no test authority, so the valid server
    // is again untrusted.
    replaceWith(servers->File("selfsigned.pem"));
    EXPECT_FALSE(trusted()) << "replaced by a file without the authority";
    replaceWith(servers->File("ca.pem"));
    EXPECT_TRUE(trusted());
    {
        // Rewritten in place, as an editor may do: same file, new contents.
        std::ifstream other(servers->File("selfsigned.pem"), std::ios::binary);
        // Truncates and refills the same file instead of renaming, so a change must be seen even
        // when the path keeps its file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << other.rdbuf();
    }
    EXPECT_FALSE(trusted()) << "rewritten without the authority";
    replaceWith(servers->File("ca.pem"));
    EXPECT_TRUE(trusted());
    // Points the variable at a path that does not exist, so the kept reading of the old file must
    // not be used.
    ASSERT_EQ(::setenv("SSL_CERT_FILE", servers->File("no-such-trust.pem").c_str(), 1), 0);
    EXPECT_FALSE(trusted()) << "another file named, which is missing";
    // The authority given with the connection does not depend on the file.
    EXPECT_NO_THROW((void)Open("localhost", "valid", TrustTestCa()));
}

// SSL_CERT_FILE adds an authority (a company's) to what the system's file
// trusts; OpenSSL alone would read it instead of the system's. The
// self-signed certificate stands in for the system's file, the test
// authority for the company's.
TEST_F(TlsStreamTest, SslCertFileAddsAnAuthorityBesideTheSystemsFile) {
    const CertFileVariable restore;
    ASSERT_EQ(::setenv("SSL_CERT_FILE", servers->File("ca.pem").c_str(), 1), 0);
    TlsOptions options;
    // The SystemTrust is given the self-signed certificate's file as the system's file, while
    // SSL_CERT_FILE names the test authority. Both sources must then be trusted at once.
    options.systemTrust = std::make_shared<mail::SystemTrust>(servers->File("selfsigned.pem"));
    const struct {
        const char* server;
        bool trusted;
        CertificateProblem problem;  // when refused
    } cases[] = {
        {"valid", true, kNone},       // by the authority SSL_CERT_FILE names
        {"selfsigned", true, kNone},  // by the system's file
        {"othername", false, CertificateProblem::HostMismatch},  // names still count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        try {
            auto stream = Open("localhost", c.server, options);
            // Uses EXPECT rather than ASSERT so every server is tried even when one case goes the
            // wrong way.
            EXPECT_TRUE(c.trusted) << "connected, expected a refusal";
            EXPECT_EQ(stream->Certificate().sha256, servers->OpensslFingerprint(c.server));
        } catch (const CertificateError& e) {
            EXPECT_FALSE(c.trusted) << e.what();
            EXPECT_EQ(e.problem(), c.problem) << e.what();
        }
    }
}

// The line connection as POP3 and SMTP use it: plain lines, the upgrade,
// then lines over TLS on the same socket.
TEST_F(TlsStreamTest, LineConnectionUpgradesAfterThePlainReply) {
    LineConnection connection(
        std::make_unique<TcpStream>("127.0.0.1", servers->Port("starttls"), Options()));
    EXPECT_EQ(connection.ReadLine(), "+OK plain");
    connection.WriteLine("STLS");
    EXPECT_EQ(connection.ReadLine(), "+OK begin");
    // StartTls replaces the connection's plain stream with TLS over the same socket, and ReadLine
    // then reads through it.
    connection.StartTls("127.0.0.1", TrustTestCa());
    EXPECT_EQ(connection.ReadLine(), "+OK tls starttls");
    connection.WriteLine("ECHO upgraded");
    EXPECT_EQ(connection.ReadLine(), "upgraded");
}

TEST_F(TlsStreamTest, LineConnectionIsClosedAfterARefusedUpgrade) {
    LineConnection connection(
        std::make_unique<TcpStream>("localhost", servers->Port("starttls"), Options()));
    EXPECT_EQ(connection.ReadLine(), "+OK plain");
    connection.WriteLine("STLS");
    EXPECT_EQ(connection.ReadLine(), "+OK begin");
    // After the refused upgrade the connection must be closed, so the following password line can
    // never go out in the clear.
    EXPECT_THROW(connection.StartTls("localhost", TlsOptions{}), CertificateError);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_THROW((void)connection.ReadLine(), MailError);
    EXPECT_THROW(connection.WriteLine("PASS secret"), MailError);
}

// Lines sent in the clear right behind the server's "go ahead" would be read
// as if they had come over TLS.
TEST(LineConnectionStartTls, RefusesBytesThatCameBeforeTheHandshake) {
    // The third step sends "+OK begin" and a second line in one write, so the extra line is
    // already buffered in the connection when StartTls is called.
    mailtest::ScriptedServer server(
        {"S: +OK plain", "C: STLS", "B: +OK begin\\r\\n+OK injected in the clear\\r\\n"});
    LineConnection connection(
        std::make_unique<TcpStream>("127.0.0.1", server.Port(), ConnectionOptions{}));
    EXPECT_EQ(connection.ReadLine(), "+OK plain");
    connection.WriteLine("STLS");
    EXPECT_EQ(connection.ReadLine(), "+OK begin");
    try {
        // StartTls must refuse because buffered plain bytes are waiting, before any certificate
        // check; the empty TlsOptions would otherwise refuse the certificate with a different
        // message.
        connection.StartTls("127.0.0.1", TlsOptions{});
        FAIL() << "the upgrade went on";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "サーバー127.0.0.1がTLSの開始より前にデータを送ってきたため、接続を閉じました");
    }
    EXPECT_FALSE(connection.IsOpen());
    // Finish is expected to report an empty string once the client has closed.
    EXPECT_EQ(server.Finish(), "");
}

// SHUTDOWN makes the server send "+OK" and then its close_notify. The server records the event
// "close-1 clean" when the client's own close_notify arrives.
TEST_F(TlsStreamTest, CloseSendsCloseNotify) {
    auto stream = Open("127.0.0.1", "valid", TrustTestCa());
    Reader in(*stream);
    ASSERT_EQ(in.Line(), "+OK tls valid");
    stream->Write("SHUTDOWN close-1\r\n");
    EXPECT_EQ(in.Line(), "+OK");
    // The server's close_notify reads as the end of the stream.
    char byte = 0;
    // The end of data does not close the stream; only Close does, after which reads and writes
    // throw.
    EXPECT_EQ(stream->Read(&byte, 1), 0u);
    EXPECT_TRUE(stream->IsOpen());
    stream->Close();
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_TRUE(servers->WaitForEvent("close-1 clean", std::chrono::seconds(20)));
    EXPECT_THROW((void)stream->Read(&byte, 1), MailError);
    EXPECT_THROW(stream->Write("x"), MailError);
}

// QUIT makes the server answer and drop the socket; this must read as end of stream with 0 bytes,
// not as an error.
TEST_F(TlsStreamTest, ServerHangingUpWithoutCloseNotifyEndsTheStream) {
    auto stream = Open("127.0.0.1", "valid", TrustTestCa());
    Reader in(*stream);
    ASSERT_EQ(in.Line(), "+OK tls valid");
    stream->Write("QUIT\r\n");
    EXPECT_EQ(in.Line(), "+OK bye");
    char byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1), 0u);
}

// The silent server accepts the connection but never answers the handshake, so the 400 ms read
// timeout ends it. This must come as a plain MailError naming host and port.
TEST_F(TlsStreamTest, SilentServerTimesOutWithIdleCalls) {
    int idleCalls = 0;
    auto options = Options(400);
    options.idle = [&idleCalls] { ++idleCalls; };
    const auto start = Clock::now();
    try {
        (void)Open("127.0.0.1", "silent", TrustTestCa(), options);
        FAIL() << "a server that never answers gave a stream";
    } catch (const CertificateError& e) {
        FAIL() << "not a certificate problem: " << e.what();
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), "127.0.0.1とのTLSの開始に失敗しました　127.0.0.1:" +
                                             std::to_string(servers->Port("silent")) +
                                             "から400ミリ秒待っても応答がありません");
    }
    const auto took = Clock::now() - start;
    // 390 rather than 400 ms allows some clock slack; the 10 s upper bound shows the 20 s default
    // was not used.
    EXPECT_GE(took, std::chrono::milliseconds(390));
    EXPECT_LT(took, std::chrono::seconds(10));
    // At least three idle calls in 400 ms shows idle is called repeatedly while waiting, not once.
    EXPECT_GE(idleCalls, 3);
}

TEST_F(TlsStreamTest, ReadTimesOutAfterTheHandshakeWithIdleCalls) {
    int idleCalls = 0;
    auto options = Options(400);
    options.idle = [&idleCalls] { ++idleCalls; };
    auto stream = Open("127.0.0.1", "valid", TrustTestCa(), options);
    Reader in(*stream);
    ASSERT_EQ(in.Line(), "+OK tls valid");
    // Idle calls made during the handshake and greeting are discarded so only the waiting read is
    // counted.
    idleCalls = 0;
    const auto start = Clock::now();
    try {
        (void)in.Line();  // the server waits for a command
        FAIL() << "a read without data returned";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), "127.0.0.1:" + std::to_string(servers->Port("valid")) +
                                             "から400ミリ秒待っても応答がありません");
    }
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(390));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_GE(idleCalls, 3);
}

// Bad pins and an unreadable CA file must raise a plain MailError naming the host, not a
// CertificateError. The "ggg" words show the message quotes the pin as given.
TEST_F(TlsStreamTest, UnusableOptionsAreRefusedBeforeTheHandshake) {
    struct {
        const char* name;
        TlsOptions tls;
        const char* words;
    } const cases[] = {
        {"PinTooShort", {"", "AB:CD", nullptr}, "64桁の16進数ではありません:「AB:CD」"},
        {"PinNotHex", {"", std::string(64, 'g'), nullptr}, "64桁の16進数ではありません:「ggg"},
        {"MissingCaFile",
         {"/nonexistent/vestrel-ca.pem", "", nullptr},
         "ファイル「/nonexistent/vestrel-ca.pem」を読めません　詳細:No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)Open("127.0.0.1", "valid", c.tls);
            FAIL() << "unusable options were accepted";
        } catch (const CertificateError& e) {
            FAIL() << "not a certificate problem: " << e.what();
        } catch (const MailError& e) {
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
        }
    }
}

// The POP3 login over the TLS servers: implicit TLS and STLS, and what a
// refused certificate leaves on the wire. The servers write every login line
// they receive to DIR/received, with "plain" or "tls" for how it came.
struct Pop3TlsCase {
    const char* name;
    const char* host;
    const char* server;
    mail::Pop3Security security;
    bool trustTestCa;
    bool works;
    CertificateProblem problem;  // when it does not
    // The login lines the server receives, after "<server> ".
    std::vector<std::string> received;
};

// received lists, in order, what each server logs for the case; a trailing "@" stands for the
// base64 SASL answer filled in by the test. Refused SSL/TLS cases expect nothing at all, and the
// refused STLS case only the two plain lines before the upgrade.
const Pop3TlsCase kPop3TlsCases[] = {
    {"SslTlsReachesTheGreetingAndLogsIn",
     "127.0.0.1",
     "valid",
     mail::Pop3Security::SslTls,
     true,
     true,
     kNone,
     {"tls CAPA", "tls AUTH PLAIN @"}},
    {"SslTlsByName",
     "localhost",
     "valid",
     mail::Pop3Security::SslTls,
     true,
     true,
     kNone,
     {"tls CAPA", "tls AUTH PLAIN @"}},
    // CAPA before TLS lists no SASL, after it SASL PLAIN: the login follows
    // the second list.
    {"StartTlsUpgradesThenReadsCapaAgain",
     "127.0.0.1",
     "pop3stls",
     mail::Pop3Security::StartTls,
     true,
     true,
     kNone,
     {"plain CAPA", "plain STLS", "tls CAPA", "tls AUTH PLAIN @"}},
    {"SslTlsUntrusted",
     "127.0.0.1",
     "valid",
     mail::Pop3Security::SslTls,
     false,
     false,
     CertificateProblem::UnknownIssuer,
     {}},
    {"SslTlsExpired",
     "127.0.0.1",
     "expired",
     mail::Pop3Security::SslTls,
     true,
     false,
     CertificateProblem::Expired,
     {}},
    {"SslTlsOtherName",
     "localhost",
     "othername",
     mail::Pop3Security::SslTls,
     true,
     false,
     CertificateProblem::HostMismatch,
     {}},
    {"SslTlsSelfSigned",
     "127.0.0.1",
     "selfsigned",
     mail::Pop3Security::SslTls,
     true,
     false,
     CertificateProblem::SelfSigned,
     {}},
    {"StartTlsUntrusted",
     "127.0.0.1",
     "pop3stls",
     mail::Pop3Security::StartTls,
     false,
     false,
     CertificateProblem::UnknownIssuer,
     {"plain CAPA", "plain STLS"}},
};

TEST_F(TlsStreamTest, Pop3LoginTable) {
    int round = 0;
    for (const Pop3TlsCase& c : kPop3TlsCases) {
        SCOPED_TRACE(c.name);
        // A password of its own, so that each case finds only its own lines.
        const std::string password = "tls-secret-" + std::to_string(++round) + "-" + c.name;
        // The PLAIN answer is an empty authorization name, NUL, "joe", NUL and the password, then
        // base64; it is what the server logs after "AUTH PLAIN ".
        const std::string answer =
            jtext::Base64Encode(std::string(1, '\0') + "joe" + '\0' + password);
        // Counts the lines this server logged before the case, so only the new ones are compared
        // below.
        const auto before = servers->ReceivedBy(c.server).size();
        mail::Pop3Client client;
        client.settings.host = c.host;
        client.settings.port = servers->Port(c.server);
        client.settings.username = "joe";
        client.settings.password = password;
        client.settings.options = Options();
        client.settings.security = c.security;
        if (c.trustTestCa) {
            client.settings.tls.caFile = servers->File("ca.pem");
        }
        try {
            client.Connect();
            ASSERT_TRUE(c.works) << "logged in, expected a refusal";
            EXPECT_EQ(client.CheckMessages(), 0);
            client.Disconnect();
        } catch (const CertificateError& e) {
            ASSERT_FALSE(c.works) << e.what();
            EXPECT_EQ(e.problem(), c.problem) << e.what();
            EXPECT_EQ(e.host(), c.host);
            // The error message must never contain the password.
            EXPECT_EQ(std::string(e.what()).find(password), std::string::npos) << e.what();
            EXPECT_FALSE(client.Connected());
        }
        // Each case's lines follow one another: the cases run one by one.
        const auto all = servers->ReceivedBy(c.server);
        std::vector<std::string> got(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        std::vector<std::string> expected;
        for (const auto& line : c.received) {
            // Replaces a trailing "@" with this case's answer: "tls AUTH PLAIN @" becomes "tls
            // AUTH PLAIN " followed by the base64 text.
            expected.push_back(line.ends_with("@") ? line.substr(0, line.size() - 1) + answer
                                                   : line);
        }
        EXPECT_EQ(got, expected);
        // No line that came before TLS may hold the password or its base64 form.
        for (const auto& line : got) {
            if (line.starts_with("plain ")) {
                EXPECT_EQ(line.find(password), std::string::npos) << line;
                EXPECT_EQ(line.find(answer), std::string::npos) << line;
            }
        }
    }
}

// The fingerprints of "abc" and of the empty input are written as 32 upper-case hex pairs
// separated by colons.
TEST(CertificateFingerprintTest, Sha256InPairs) {
    EXPECT_EQ(mail::CertificateFingerprint("abc"),
              "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:"
              "B0:03:61:A3:96:17:7A:9C:B4:10:FF:61:F2:00:15:AD");
    EXPECT_EQ(mail::CertificateFingerprint(""),
              "E3:B0:C4:42:98:FC:1C:14:9A:FB:F4:C8:99:6F:B9:24:"
              "27:AE:41:E4:64:9B:93:4C:A4:95:99:1B:78:52:B8:55");
}

// Colons, spaces and lower case are all accepted and normalized to the canonical form. substr(3)
// drops "BA:" to leave 31 pairs, adding ":00" gives 33, and replacing the last digit with G breaks
// the hex; each of these, and the empty string, gives no value.
TEST(CertificateFingerprintTest, NormalizeTable) {
    const std::string canonical =
        "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:"
        "B0:03:61:A3:96:17:7A:9C:B4:10:FF:61:F2:00:15:AD";
    struct {
        std::string typed;
        bool valid;
    } const cases[] = {
        {canonical, true},
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", true},
        {"ba 78 16 bf 8f 01 cf ea 41 41 40 de 5d ae 22 23 b0 03 61 a3 96 17 7a 9c b4 10 ff 61 "
         "f2 00 15 ad",
         true},
        {canonical.substr(3), false},            // 31 pairs
        {canonical + ":00", false},              // 33 pairs
        {canonical.substr(0, 94) + "G", false},  // not hex
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto normal = mail::NormalizeFingerprint(c.typed);
        EXPECT_EQ(normal.has_value(), c.valid);
        if (normal) {
            EXPECT_EQ(*normal, canonical);
        }
    }
}

}  // namespace
