// The POP3 and SMTP clients over TLS against Dovecot and the SMTP catcher of
// the mail_servers fixture: implicit TLS and STLS/STARTTLS with the test
// authority, a self-signed certificate refused or pinned, and an untrusted
// authority refused before any password goes out.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mail/MailError.h"
#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"
#include "tests/servers/MailServers.h"

namespace mail {
namespace {

using mailtest::MailServers;

// A function-local static reads the environment once, on first use, and every test in this binary
// shares the result.
const MailServers& Servers() {
    static const MailServers servers = MailServers::FromEnvironment();
    return servers;
}

// Which certificate the client is told to trust.
enum class Trust {
    TestAuthority,     // tls.caFile = the fixture's authority
    SystemStore,       // nothing besides the system's store
    PinnedSelfSigned,  // tls.pinnedSha256 = the self-signed certificate's
};

// SystemStore leaves the default TlsOptions untouched, while each of the other two choices sets
// exactly one field.
TlsOptions TrustOptions(Trust trust) {
    TlsOptions tls;
    if (trust == Trust::TestAuthority) {
        tls.caFile = Servers().testCaFile.string();
    } else if (trust == Trust::PinnedSelfSigned) {
        tls.pinnedSha256 = Servers().selfSignedFingerprint;
    }
    return tls;
}

enum class Pop3Port { Pop3s, StartTls, SelfSigned };

// Each case pairs a port and security mode with a trust setting; an empty refusal means the client
// must log in and retrieve.
struct Pop3Case {
    const char* name;
    Pop3Port port;
    const char* host;  // as the user would type it
    Pop3Security security;
    Trust trust;
    std::optional<CertificateProblem> refusal;  // nothing: logs in and retrieves
};

// The final return is reached only for a value outside the enum.
int PortOf(Pop3Port port) {
    switch (port) {
        case Pop3Port::Pop3s:
            return Servers().pop3sPort;
        case Pop3Port::StartTls:
            return Servers().pop3StartTlsPort;
        case Pop3Port::SelfSigned:
            return Servers().pop3sSelfSignedPort;
    }
    return 0;
}

class RealTlsPop3 : public ::testing::TestWithParam<Pop3Case> {};

TEST_P(RealTlsPop3, LogsInAndRetrievesOrRefusesTheCertificate) {
    const Pop3Case& c = GetParam();
    // A unique user per run keeps this test's mailbox apart from every other case and run.
    const std::string user = MailServers::UniqueName("tls-pop3");
    // The line that starts with '.' is dot-stuffed on the wire, so RetrieveRaw must undo the
    // stuffing for the comparison below to hold.
    const std::string message = "Subject: over TLS " + user + "\r\n\r\nbody\r\n.dot line\r\n";
    // The message is seeded before connecting, so the success path expects exactly one message.
    Servers().Seed(user, message);

    Pop3Client client;
    client.settings.host = c.host;
    client.settings.port = PortOf(c.port);
    client.settings.username = user;
    client.settings.password = Servers().pop3Password;
    client.settings.security = c.security;
    client.settings.tls = TrustOptions(c.trust);
    // Bounds how long a read may block, so a stuck handshake fails the test instead of hanging it.
    client.settings.options.readTimeoutMs = 10'000;

    if (!c.refusal) {
        client.Connect();
        ASSERT_EQ(client.CheckMessages(), 1);
        EXPECT_EQ(client.RetrieveRaw(1), message);
        client.Disconnect();
        return;
    }
    // Connect must throw CertificateError; if it returns, ADD_FAILURE records it. Any other
    // exception type escapes and fails the test.
    try {
        client.Connect();
        ADD_FAILURE() << "logged in";
    } catch (const CertificateError& e) {
        EXPECT_EQ(e.problem(), *c.refusal) << e.what();
        EXPECT_EQ(e.host(), c.host);
        const std::string what = e.what();
        EXPECT_NE(what.find(c.host), std::string::npos) << what;
        // The refusal text must name the host but must never contain the password, since the
        // refusal has to come before any credential is sent.
        EXPECT_EQ(what.find(Servers().pop3Password), std::string::npos) << what;
        // What a trust dialog shows: the certificate the server really sent.
        EXPECT_EQ(e.certificate().sha256.size(), 95U) << e.certificate().sha256;
        // On the self-signed port, the reported certificate must be the fixture's own, and its
        // subject must equal its issuer. On the other ports, the certificate must instead be one
        // issued by the test authority.
        if (c.port == Pop3Port::SelfSigned) {
            EXPECT_EQ(e.certificate().sha256, Servers().selfSignedFingerprint);
            EXPECT_EQ(e.certificate().subject, e.certificate().issuer);
        } else {
            EXPECT_NE(e.certificate().sha256, Servers().selfSignedFingerprint);
            EXPECT_NE(e.certificate().issuer.find("Vestrel Test CA"), std::string::npos)
                << e.certificate().issuer;
        }
    }
    // After a refusal the client is disconnected, and the mailbox still holds the single seeded
    // message, so nothing was retrieved or deleted.
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(Servers().MailboxMessages(user), std::vector<std::string>{message});
}

// Trusting the test authority does not cover the self-signed certificate, and the system store
// alone covers neither server. Pinning the self-signed fingerprint while connecting to the
// authority-signed port gives FingerprintMismatch.
INSTANTIATE_TEST_SUITE_P(
    Dovecot, RealTlsPop3,
    ::testing::Values(
        Pop3Case{"ImplicitTlsTrustingTheTestAuthority", Pop3Port::Pop3s, "127.0.0.1",
                 Pop3Security::SslTls, Trust::TestAuthority, std::nullopt},
        Pop3Case{"ImplicitTlsByHostName", Pop3Port::Pop3s, "localhost", Pop3Security::SslTls,
                 Trust::TestAuthority, std::nullopt},
        Pop3Case{"StlsTrustingTheTestAuthority", Pop3Port::StartTls, "127.0.0.1",
                 Pop3Security::StartTls, Trust::TestAuthority, std::nullopt},
        Pop3Case{"SelfSignedPinned", Pop3Port::SelfSigned, "127.0.0.1", Pop3Security::SslTls,
                 Trust::PinnedSelfSigned, std::nullopt},
        Pop3Case{"SelfSignedRefused", Pop3Port::SelfSigned, "127.0.0.1", Pop3Security::SslTls,
                 Trust::TestAuthority, CertificateProblem::SelfSigned},
        Pop3Case{"ImplicitTlsWithoutTheTestAuthorityRefused", Pop3Port::Pop3s, "127.0.0.1",
                 Pop3Security::SslTls, Trust::SystemStore, CertificateProblem::UnknownIssuer},
        Pop3Case{"StlsWithoutTheTestAuthorityRefused", Pop3Port::StartTls, "127.0.0.1",
                 Pop3Security::StartTls, Trust::SystemStore, CertificateProblem::UnknownIssuer},
        Pop3Case{"PinOfAnotherCertificateRefused", Pop3Port::Pop3s, "127.0.0.1",
                 Pop3Security::SslTls, Trust::PinnedSelfSigned,
                 CertificateProblem::FingerprintMismatch}),
    [](const ::testing::TestParamInfo<Pop3Case>& info) { return info.param.name; });

// The outcome decides which branch of the test runs and which exception type is allowed.
enum class SmtpOutcome { Delivered, AuthRefused, CertificateRefused };

struct SmtpCase {
    const char* name;
    SmtpSecurity security;  // SslTls on the SMTPS port, StartTls on the STARTTLS one
    Trust trust;
    bool rightPassword;
    SmtpOutcome outcome;
};

class RealTlsSmtp : public ::testing::TestWithParam<SmtpCase> {};

TEST_P(RealTlsSmtp, DeliversOrRaisesTheReason) {
    const SmtpCase& c = GetParam();
    // A unique recipient per run means Caught and WaitForCaught see only this test's mail.
    const std::string to = MailServers::UniqueName("tls-smtp") + "@example.jp";
    const std::string wrongPassword = "wrong-Secret-7";
    SmtpSettings settings;
    // The case's security mode picks the port: implicit TLS uses the SMTPS port, and StartTls uses
    // the STARTTLS one.
    settings.port =
        c.security == SmtpSecurity::SslTls ? Servers().smtpsPort : Servers().smtpStartTlsPort;
    settings.security = c.security;
    settings.tls = TrustOptions(c.trust);
    settings.username = Servers().smtpAuthUser;
    settings.password = c.rightPassword ? Servers().smtpAuthPassword : wrongPassword;
    settings.options.readTimeoutMs = 10'000;

    // The delivery path waits for one caught message, then checks the envelope sender, the
    // recipient list, and that the body follows the blank line after the headers.
    if (c.outcome == SmtpOutcome::Delivered) {
        SendOneMail(settings, Servers().smtpHost, "tls", to, "me@example.jp", "over TLS");
        const auto caught = Servers().WaitForCaught(to, 1);
        ASSERT_EQ(caught.size(), 1U);
        EXPECT_EQ(caught[0].mailFrom, "me@example.jp");
        EXPECT_EQ(caught[0].recipients, std::vector<std::string>{to});
        EXPECT_NE(caught[0].data.find("\r\n\r\nover TLS\r\n"), std::string::npos) << caught[0].data;
        return;
    }
    // In every refusing case, SendOneMail must throw. ADD_FAILURE catches a send that returns
    // normally, and an unexpected outcome fails the ASSERT/EXPECT on c.outcome.
    try {
        SendOneMail(settings, Servers().smtpHost, "tls", to, "me@example.jp", "x");
        ADD_FAILURE() << "sent";
    } catch (const CertificateError& e) {
        EXPECT_EQ(c.outcome, SmtpOutcome::CertificateRefused) << e.what();
        // The only certificate refusals here trust the system store alone, so the problem is
        // always UnknownIssuer.
        EXPECT_EQ(e.problem(), CertificateProblem::UnknownIssuer) << e.what();
        EXPECT_EQ(e.host(), Servers().smtpHost);
    } catch (const MailError& e) {
        const std::string what = e.what();
        ASSERT_EQ(c.outcome, SmtpOutcome::AuthRefused) << what;
        EXPECT_TRUE(e.serverReply().starts_with("535")) << e.serverReply();
        // The message is a fixed text followed by the server's reply as given. The wrong password
        // must not appear in it, even though the client sent that password.
        EXPECT_EQ(what, "SMTP AUTH PLAINに失敗しました　サーバーの応答:" + e.serverReply());
        EXPECT_EQ(what.find(wrongPassword), std::string::npos) << what;
    }
    // Whichever way the send failed, nothing may have reached the catcher for this address.
    EXPECT_TRUE(Servers().Caught(to).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Catcher, RealTlsSmtp,
    ::testing::Values(SmtpCase{"ImplicitTlsDelivers", SmtpSecurity::SslTls, Trust::TestAuthority,
                               true, SmtpOutcome::Delivered},
                      SmtpCase{"StartTlsDelivers", SmtpSecurity::StartTls, Trust::TestAuthority,
                               true, SmtpOutcome::Delivered},
                      SmtpCase{"ImplicitTlsWrongPassword", SmtpSecurity::SslTls,
                               Trust::TestAuthority, false, SmtpOutcome::AuthRefused},
                      SmtpCase{"StartTlsWrongPassword", SmtpSecurity::StartTls,
                               Trust::TestAuthority, false, SmtpOutcome::AuthRefused},
                      SmtpCase{"ImplicitTlsWithoutTheTestAuthority", SmtpSecurity::SslTls,
                               Trust::SystemStore, true, SmtpOutcome::CertificateRefused},
                      SmtpCase{"StartTlsWithoutTheTestAuthority", SmtpSecurity::StartTls,
                               Trust::SystemStore, true, SmtpOutcome::CertificateRefused}),
    [](const ::testing::TestParamInfo<SmtpCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mail
