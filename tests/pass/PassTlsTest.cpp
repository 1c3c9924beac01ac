// Monitoring over TLS on the real window: POP3 over SSL/TLS or STLS and SMTP
// over SSL/TLS or STARTTLS with authentication, against Dovecot and the
// catcher; and the question about a certificate that could not be verified.

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "app/WindowControls.h"
#include "components/CBEditEx.h"
#include "core/files/AtomicFile.h"
#include "tests/pass/PassFixture.h"
#include "tests/pass/RawMail.h"

namespace {

using testing::HasSubstr;

// Answer matches the start box by its whole text but the trust box only by its ending, since the
// text before that names the server, the reason and the fingerprint.
const QString kStartQuestion = QStringLiteral("監視開始します.");
const QString kTrustQuestion = QStringLiteral("この証明書を信頼しますか?");

// A message with its own subject; `second` keeps the keys of one test apart.
std::string Mail(const std::string& subject, int second = 0) {
    RawMail mail;
    mail.subject = "Subject: " + subject + "\r\n";
    // The second is appended after a fixed 0, so it stays a single digit: 3 makes the seconds
    // field 03, while 10 would make it 010.
    mail.date = "Date: Thu, 5 Mar 2026 09:15:0" + std::to_string(second) + " +0900\r\n";
    return mail.Text();
}

std::string ReadFile(const QString& name) {
    // A missing file reads as empty text, so a HasSubstr check on it fails instead of throwing.
    return core::ReadFileIfExists(name.toStdString()).value_or("");
}

class PassTlsTest : public PassTest {
protected:
    void SetUp() override {
        PassTest::SetUp();
        // Read when a connection is made; unset by the tests that need the
        // test authority to be unknown.
        ::setenv("VESTREL_TEST_CA_FILE", servers_.testCaFile.c_str(), 1);
        // Every box shown from here to TearDown goes through Answer, so an unexpected one fails
        // the test instead of waiting for a click.
        msgbox::SetResponder([this](const msgbox::Shown& box) { return Answer(box); });
    }
    void TearDown() override {
        // The responder captures this, so it is removed before the base fixture tears down.
        msgbox::SetResponder({});
        ::unsetenv("VESTREL_TEST_CA_FILE");
        PassTest::TearDown();
    }

    void UsePop3(ConnectionSecurity security, int port) {
        // The combo index is the enum's value, so ConnectionSecurity's order must match the
        // entries of the combo box.
        w().cboPop3Security->setCurrentIndex(static_cast<int>(security));
        w().ePop3Port->setText(QString::number(port));
    }
    // With the catcher's own account, which is not the POP3 login.
    void UseSmtp(ConnectionSecurity security, int port) {
        w().cboSmtpSecurity->setCurrentIndex(static_cast<int>(security));
        w().eSmtpPort->setText(QString::number(port));
        w().chkSmtpAuth->setChecked(true);
        // Unchecked so that the SMTP login uses eSmtpID and eSmtpPassWord instead of the POP3
        // account.
        w().chkSmtpAuthSame->setChecked(false);
        w().eSmtpID->setText(QString::fromStdString(servers_.smtpAuthUser));
        w().eSmtpPassWord->setText(QString::fromStdString(servers_.smtpAuthPassword));
    }

    // The start box is answered Yes; a trust box is recorded together with the status label and
    // answered with trustAnswer_; any other box is a failure and gets its last button, which for a
    // Yes/No box is No.
    QString Answer(const msgbox::Shown& box) {
        if (box.text == kStartQuestion) {
            return msgbox::kYes;
        }
        if (box.text.endsWith(kTrustQuestion)) {
            trustQuestions_.push_back(box);
            // Read while the box is up, so a test can tell whether the question came during a pass
            // or while the window was waiting.
            statusWhenAsked_.push_back(w().lblStat->text());
            return trustAnswer_;
        }
        ADD_FAILURE() << "unexpected box: " << box.text.toStdString();
        return box.buttons.back();
    }

    [[nodiscard]] std::string Server(int port) const { return "127.0.0.1:" + std::to_string(port); }
    // The whole log line written when a connection is declined over a certificate; CountOf
    // compares whole lines, so the reason must match exactly.
    [[nodiscard]] std::string RefusalLog(int port, const char* reason) const {
        return Sjis("証明書を確認できないため接続しませんでした　サーバー:") + Server(port) +
               Sjis("　理由:") + Sjis(reason);
    }
    // Counts lines equal to text as a whole, not lines that merely contain it.
    [[nodiscard]] long CountOf(const std::string& text) const {
        const auto texts = LogTexts();
        return std::count(texts.begin(), texts.end(), text);
    }

    std::vector<msgbox::Shown> trustQuestions_;
    std::vector<QString> statusWhenAsked_;
    QString trustAnswer_ = msgbox::kYes;
};

struct SessionCase {
    const char* name;
    ConnectionSecurity pop3;
    ConnectionSecurity smtp;
};

class PassTlsSession : public PassTlsTest, public testing::WithParamInterface<SessionCase> {};

TEST_P(PassTlsSession, NotifiesForwardsAndDeletes) {
    const auto& mode = GetParam();
    // Each security mode has its own server port, so the port follows the chosen mode.
    UsePop3(mode.pop3, mode.pop3 == ConnectionSecurity::SslTls ? servers_.pop3sPort
                                                               : servers_.pop3StartTlsPort);
    UseSmtp(mode.smtp, mode.smtp == ConnectionSecurity::SslTls ? servers_.smtpsPort
                                                               : servers_.smtpStartTlsPort);
    AddCondition("tlsnotify", kSubject, "通知");
    AddCondition("tlsforward", kSubject, "転送");
    AddCondition("tlsdelete", kSubject, "削除");
    Seed(Mail("about tlsnotify", 1));
    Seed(Mail("about tlsforward", 2));
    Seed(Mail("about tlsdelete", 3));

    Monitor(1);

    // Two mails arrive, the notice for tlsnotify and the forwarded tlsforward message; deleting
    // the third leaves two in the mailbox, and all three messages get keys.
    const auto caught = servers_.WaitForCaught(Address("to"), 2);
    ASSERT_EQ(caught.size(), 2u);
    EXPECT_THAT(caught[0].data, HasSubstr("tlsnotify"));
    EXPECT_THAT(caught[1].data, HasSubstr("about tlsforward"));
    EXPECT_EQ(LeftInMailbox(2).size(), 2u);
    EXPECT_EQ(Keys().size(), 3u);
    EXPECT_TRUE(trustQuestions_.empty());
    // No line gives a reason, so no connection was refused over a certificate.
    EXPECT_THAT(LogTexts(), testing::Not(testing::Contains(HasSubstr(Sjis("理由:")))));
}

INSTANTIATE_TEST_SUITE_P(Modes, PassTlsSession,
                         testing::Values(SessionCase{"Pop3sAndStartTls", ConnectionSecurity::SslTls,
                                                     ConnectionSecurity::StartTls},
                                         SessionCase{"StlsAndSmtps", ConnectionSecurity::StartTls,
                                                     ConnectionSecurity::SslTls}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PassTlsTest, AnUnverifiedCertificateIsAskedAboutBetweenPassesAndTrusted) {
    // This server's certificate is self-signed, so even with the test authority set it fails
    // verification and the first pass refuses it.
    const int port = servers_.pop3sSelfSignedPort;
    UsePop3(ConnectionSecurity::SslTls, port);
    AddCondition("trustme", kSubject, "削除");
    Seed(Mail("about trustme"));

    // In the first pass the certificate is refused and the question comes while waiting; the
    // second pass connects with the trusted fingerprint and deletes the message.
    Monitor(2);

    ASSERT_EQ(trustQuestions_.size(), 1u);
    const auto& question = trustQuestions_[0];
    EXPECT_EQ(question.caption, QStringLiteral("警告"));
    EXPECT_EQ(question.buttons, (QStringList{msgbox::kYes, msgbox::kNo}));
    EXPECT_THAT(question.text.toStdString(),
                HasSubstr("127.0.0.1:" + std::to_string(port) + " の証明書を確認できませんでした"));
    EXPECT_THAT(question.text.toStdString(), HasSubstr("自己署名の証明書です"));
    EXPECT_THAT(question.text.toStdString(),
                HasSubstr("SHA-256: " + servers_.selfSignedFingerprint));
    EXPECT_THAT(question.text.toStdString(), HasSubstr("有効期間: "));
    EXPECT_EQ(statusWhenAsked_[0], QStringLiteral("待機中")) << "asked outside a pass";

    // Logged once, by the first pass only.
    EXPECT_EQ(CountOf(RefusalLog(port, "自己署名の証明書です")), 1);
    EXPECT_THAT(ReadFile(QStringLiteral("Vestrel.ini")),
                HasSubstr("[CERTIFICATES]\r\n" + Server(port) + "=" +
                          servers_.selfSignedFingerprint + "\r\n"));
    EXPECT_TRUE(LeftInMailbox(0).empty()) << "the second pass logged in with the trusted one";
}

TEST_F(PassTlsTest, ARefusedCertificateStaysRefusedAndIsNotAskedAgainUntilTheNextStart) {
    const int port = servers_.pop3sSelfSignedPort;
    UsePop3(ConnectionSecurity::SslTls, port);
    AddCondition("refuseme", kSubject, "削除");
    Seed(Mail("about refuseme"));
    trustAnswer_ = msgbox::kNo;

    // Three passes after one question: each pass refuses and logs, the message stays, and nothing
    // is saved under [CERTIFICATES].
    Monitor(3);
    EXPECT_EQ(trustQuestions_.size(), 1u);
    EXPECT_EQ(CountOf(RefusalLog(port, "自己署名の証明書です")), 3);
    EXPECT_EQ(servers_.MailboxMessages(user_).size(), 1u);
    EXPECT_THAT(ReadFile(QStringLiteral("Vestrel.ini")), testing::Not(HasSubstr("CERTIFICATES")));

    // Starting again forgets the refusal, so the next pass asks a second time.
    Monitor(1);
    EXPECT_EQ(trustQuestions_.size(), 2u) << "asked again after a new start";
}

TEST_F(PassTlsTest, AChangedCertificateIsRefusedAndAskedAboutAsChanged) {
    const int port = servers_.pop3sSelfSignedPort;
    // A fingerprint different from the server's, stored as trusted for this port, so the real one
    // reads as changed.
    const std::string before =
        "AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:"
        "66:77:88:99";
    core::WriteFileAtomically("Vestrel.ini",
                              "[CERTIFICATES]\r\n" + Server(port) + "=" + before + "\r\n");
    UsePop3(ConnectionSecurity::SslTls, port);
    AddCondition("changed", kSubject, "削除");
    Seed(Mail("about changed"));

    Monitor(2);

    ASSERT_EQ(trustQuestions_.size(), 1u);
    EXPECT_THAT(trustQuestions_[0].text.toStdString(),
                HasSubstr("の証明書が、以前に信頼した証明書から変わっています"));
    EXPECT_THAT(trustQuestions_[0].text.toStdString(),
                HasSubstr("SHA-256: " + servers_.selfSignedFingerprint));
    EXPECT_EQ(CountOf(RefusalLog(port, "以前に信頼した証明書から変わっています")), 1);
    const std::string ini = ReadFile(QStringLiteral("Vestrel.ini"));
    // Answering Yes replaces the stored entry with the server's fingerprint.
    EXPECT_THAT(ini, HasSubstr(Server(port) + "=" + servers_.selfSignedFingerprint + "\r\n"));
    EXPECT_THAT(ini, testing::Not(HasSubstr(before)));
    EXPECT_TRUE(LeftInMailbox(0).empty());
}

// A mail that meets an unknown authority is not sent and its message is not
// marked handled; monitoring goes on and, once trusted, the mail goes out.
TEST_F(PassTlsTest, AnSmtpCertificateIsAskedAboutAndMonitoringGoesOn) {
    ::unsetenv("VESTREL_TEST_CA_FILE");
    // POP3 stays plain, so the only certificate met is the SMTP server's, whose issuer is unknown
    // once the test authority is unset.
    UsePop3(ConnectionSecurity::None, servers_.pop3Port);
    UseSmtp(ConnectionSecurity::SslTls, servers_.smtpsPort);
    AddCondition("smtpcert", kSubject, "通知");
    Seed(Mail("about smtpcert"));

    Monitor(2);

    ASSERT_EQ(trustQuestions_.size(), 1u);
    EXPECT_THAT(trustQuestions_[0].text.toStdString(), HasSubstr("SMTPサーバー"));
    EXPECT_THAT(trustQuestions_[0].text.toStdString(), HasSubstr("発行者を信頼できません"));
    EXPECT_EQ(CountOf(RefusalLog(servers_.smtpsPort, "発行者を信頼できません")), 1);
    // The mail goes out in the second pass once trusted; one key in all shows the message was
    // marked handled only after that.
    EXPECT_EQ(servers_.WaitForCaught(Address("to"), 1).size(), 1u);
    EXPECT_EQ(Keys().size(), 1u);
}

}  // namespace
