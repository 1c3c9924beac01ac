// The mail settings page's choice of POP3 or IMAP and of a provider's
// settings, chosen with the keys as a user would.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/WindowControls.h"
#include "tests/app/WindowFixture.h"

namespace {

// Moves a closed combo box down to `index` with the arrow key, on the page
// shown as the user sees it.
void ChooseWithKeys(TfrmVestrelMain& w, QComboBox* box, int index) {
    // Shows the settings page and focuses the box so the key events reach it as they would from a
    // user.
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    box->setFocus();
    // Presses only ever move down, and at most 20 are tried, so a target above the current item,
    // or a box that ignores the key, ends at the assertion rather than looping forever.
    for (int presses = 0; box->currentIndex() < index && presses < 20; ++presses) {
        QTest::keyClick(box, Qt::Key_Down);
    }
    ASSERT_EQ(box->currentIndex(), index) << "the arrow key moves the choice";
}

// With SSL/TLS chosen, POP3's 995 becomes IMAP's 993, and switching to STARTTLS gives 143; a port
// the user typed, such as 10143, survives going back to POP3, which turns the folder off again.
TEST_F(WindowTest, ChoosingImapPutsItsUsualPortInUnlessThePortIsTheUsersOwn) {
    w().cboPop3Security->setCurrentIndex(static_cast<int>(ConnectionSecurity::SslTls));
    w().ePop3Port->setText(QStringLiteral("995"));
    ChooseWithKeys(w(), w().cboProtocol, static_cast<int>(MailProtocol::Imap));
    EXPECT_EQ(w().ePop3Port->text(), QStringLiteral("993"));
    EXPECT_TRUE(w().eFolder->isEnabled());
    EXPECT_FALSE(w().chkApop->isEnabled()) << "APOP is POP3's";
    w().cboPop3Security->setCurrentIndex(static_cast<int>(ConnectionSecurity::StartTls));
    EXPECT_EQ(w().ePop3Port->text(), QStringLiteral("143"));

    w().ePop3Port->setText(QStringLiteral("10143"));
    w().cboProtocol->setCurrentIndex(static_cast<int>(MailProtocol::Pop3));
    EXPECT_EQ(w().ePop3Port->text(), QStringLiteral("10143"));
    EXPECT_FALSE(w().eFolder->isEnabled());
}

// One provider entry and the settings choosing it must fill in; the SMTP port is compared as text.
struct ProviderCase {
    int item;  // in the list, after the first
    const char* imapHost;
    const char* smtpHost;
    const char* smtpPort;
    ConnectionSecurity smtpSecurity;
    AuthMethod auth;
};

class ProviderChoice : public WindowTest, public testing::WithParamInterface<ProviderCase> {};

// The login and the folder are typed first so the test can show that choosing a provider leaves
// them untouched while switching the protocol to IMAP and filling in every server setting.
TEST_P(ProviderChoice, FillsInTheProvidersImapMailboxAndKeepsTheLogin) {
    const ProviderCase& row = GetParam();
    w().eID->setText(QStringLiteral("taro@example.jp"));
    w().eFolder->setText(QStringLiteral("仕事"));
    ChooseWithKeys(w(), w().cboProvider, row.item);
    EXPECT_EQ(w().cboProtocol->currentIndex(), static_cast<int>(MailProtocol::Imap));
    EXPECT_EQ(w().ePOP3->text(), QString::fromLatin1(row.imapHost));
    EXPECT_EQ(w().ePop3Port->text(), QStringLiteral("993"));
    EXPECT_EQ(w().cboPop3Security->currentIndex(), static_cast<int>(ConnectionSecurity::SslTls));
    EXPECT_EQ(w().eSMTP->text(), QString::fromLatin1(row.smtpHost));
    EXPECT_EQ(w().eSmtpPort->text(), QString::fromLatin1(row.smtpPort));
    EXPECT_EQ(w().cboSmtpSecurity->currentIndex(), static_cast<int>(row.smtpSecurity));
    EXPECT_TRUE(w().chkSmtpAuth->isChecked());
    EXPECT_EQ(w().cboAuthMethod->currentIndex(), static_cast<int>(row.auth));
    EXPECT_EQ(w().eID->text(), QStringLiteral("taro@example.jp"));
    EXPECT_EQ(w().eFolder->text(), QStringLiteral("仕事"));
}

// Items 1 to 4 of the provider list, each with its SMTP security and the sign-in method that goes
// with it.
INSTANTIATE_TEST_SUITE_P(
    Providers, ProviderChoice,
    testing::Values(ProviderCase{1, "imap.gmail.com", "smtp.gmail.com", "465",
                                 ConnectionSecurity::SslTls, AuthMethod::Google},
                    ProviderCase{2, "outlook.office365.com", "smtp-mail.outlook.com", "587",
                                 ConnectionSecurity::StartTls, AuthMethod::Microsoft},
                    ProviderCase{3, "imap.mail.me.com", "smtp.mail.me.com", "587",
                                 ConnectionSecurity::StartTls, AuthMethod::Password},
                    ProviderCase{4, "imap.spmode.ne.jp", "smtp.spmode.ne.jp", "465",
                                 ConnectionSecurity::SslTls, AuthMethod::Password}));

// Choosing Google's sign-in for an IMAP mailbox fills in Gmail's IMAP servers,
// not its POP3 ones.
TEST_F(WindowTest, AnOAuthProviderChosenForImapFillsInItsImapServers) {
    // The protocol is set to IMAP before the sign-in method is chosen, so the servers filled in
    // must be Gmail's IMAP ones.
    w().cboProtocol->setCurrentIndex(static_cast<int>(MailProtocol::Imap));
    ChooseWithKeys(w(), w().cboAuthMethod, static_cast<int>(AuthMethod::Google));
    EXPECT_EQ(w().ePOP3->text(), QStringLiteral("imap.gmail.com"));
    EXPECT_EQ(w().ePop3Port->text(), QStringLiteral("993"));
}

}  // namespace
