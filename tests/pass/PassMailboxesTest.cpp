// Two mailboxes watched by one window, against the test run's Dovecot: the
// first a POP3 user, the second another user through IMAP. Each is named in
// the job log, a row limited to one acts only there, the same mail in both is
// handled in each, a silent server holds up neither the other mailbox nor
// the window, and removing a mailbox leaves nothing of it behind.

#include <gmock/gmock.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/WindowControls.h"
#include "components/StringGridEx.h"
#include "tests/pass/MailboxesFixture.h"
#include "tests/pass/RawMail.h"
#include "tests/servers/ScriptedServer.h"

namespace {

namespace fs = std::filesystem;

std::string Named(const char* mailbox, const std::string& text) {
    return "[" + Sjis(mailbox) + "] " + text;
}

std::string NotifiedLine(const char* subject, const char* keyword) {
    return Sjis("通知しました　件名:") + subject + Sjis(" 差出人:sender@example.jp ｷｰﾜｰﾄﾞ:") +
           keyword;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> KeysOf(WatchedMailbox& mailbox) {
    const auto& list = mailbox.watch.SendList();
    return Sorted({list.begin(), list.end()});
}

TEST_F(MailboxesTest, EachIsNotifiedUnderItsNameAndALimitedRowActsOnlyThere) {
    AddSecond();
    AddCondition("plain", kSubject, "通知");
    AddConditionFor("only", kSecond);
    EXPECT_EQ(w().sgeJokenItiran->Cells(kMailboxCol, 2), QString::fromUtf8(kSecond));
    RawMail only;
    only.subject = "Subject: only here\r\n";
    // The same mail (subject and date) in both mailboxes.
    for (const std::string& user : {user_, second_}) {
        servers_.Seed(user, RawMail{}.Text());
        servers_.Seed(user, only.Text());
    }

    CheckAllOnce();
    ASSERT_EQ(shown.size(), 1u) << shown.back().text.toStdString();
    EXPECT_EQ(shown[0].text, QStringLiteral("監視開始します."));
    EXPECT_EQ(Sorted(NotifiedLines()), Sorted({
                                           Named(kFirst, NotifiedLine("plain subject", "plain")),
                                           Named(kSecond, NotifiedLine("plain subject", "plain")),
                                           Named(kSecond, NotifiedLine("only here", "only")),
                                       }));
    EXPECT_EQ(servers_.WaitForCaught(Address("to"), 3).size(), 3u);
    const std::string stamp(kStamp);
    EXPECT_EQ(KeysOf(w().Mailbox(0)), std::vector<std::string>{stamp + "plain subject"});
    EXPECT_EQ(KeysOf(w().Mailbox(1)),
              (std::vector<std::string>{stamp + "only here", stamp + "plain subject"}));
}

// The first mailbox's server greets and then says nothing more.
TEST_F(MailboxesTest, ASilentServerHoldsUpNeitherTheOtherMailboxNorTheWindow) {
    mailtest::ScriptedServerOptions patient;
    patient.hangUpTimeout = std::chrono::seconds(10);
    mailtest::ScriptedServer silent(mailtest::Conversation{"S: +OK ready", "SILENT"}, patient);
    window_controls::UsePlainConnections(w(), silent.Port(), servers_.smtpPort);
    AddSecond();
    AddCondition("plain", kSubject, "通知");
    servers_.Seed(second_, RawMail{}.Text());

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    tick.start(20);
    sinceTick.start();
    QElapsedTimer clock;
    clock.start();
    w().b1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !NotifiedLines().empty(); }, 20'000));
    const qint64 notified = clock.elapsed();
    EXPECT_LE(notified, 5'000) << "the second mailbox waited for the first";
    EXPECT_EQ(NotifiedLines(),
              std::vector<std::string>{Named(kSecond, NotifiedLine("plain subject", "plain"))});
    EXPECT_EQ(servers_.WaitForCaught(Address("to"), 1).size(), 1u);
    EXPECT_TRUE(w().Mailbox(0).Checking()) << "the first still waits for its server";
    EXPECT_TRUE(QTest::qWaitFor([&] { return w().Mailbox(1).Counting(); }, 5'000));
    EXPECT_LE(longestGap, 1'000) << "the window stopped answering";

    // Closing calls the silent check off instead of waiting for its server.
    clock.restart();
    window_.reset();
    EXPECT_LE(clock.elapsed(), 5'000);
}

TEST_F(MailboxesTest, RemovingOneTakesItsFilesSectionAndRowsAndNothingOfTheFirst) {
    AddSecond();
    AddCondition("plain", kSubject, "通知");
    AddConditionFor("first", kFirst);
    AddConditionFor("second", kSecond);
    servers_.Seed(user_, RawMail{}.Text());
    servers_.Seed(second_, RawMail{}.Text());
    CheckAllOnce();
    w().Save_Ini();
    const fs::path root = dir_.path().toStdString();
    const Tree before = Snapshot(root);
    ASSERT_TRUE(before.contains("MAILBOX2/SENDLIST.txt"));
    ASSERT_TRUE(before.contains("SENDLIST.txt"));
    const std::string ini = before.at("Vestrel.ini");
    const auto section = ini.find("[MAILBOX2]");
    ASSERT_NE(section, std::string::npos);

    answer = msgbox::kNo;
    w().ShowMailbox(1);
    w().bMailboxDel->click();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].text.contains(QString::fromUtf8(kSecond))) << shown[1].text.toStdString();
    EXPECT_EQ(w().MailboxCount(), 2u);
    EXPECT_EQ(w().JokenCount, 3);
    w().Save_Ini();
    EXPECT_EQ(Snapshot(root), before) << "answered no";

    answer = msgbox::kYes;
    w().bMailboxDel->click();
    EXPECT_EQ(w().MailboxCount(), 1u);
    EXPECT_EQ(w().JokenCount, 2);
    Tree after = Snapshot(root);
    Tree expected = before;
    std::erase_if(expected, [](const auto& file) { return file.first.starts_with("MAILBOX2/"); });
    expected["Vestrel.ini"] = ini.substr(0, section);
    expected["CONDITIONS.txt"] =
        Sjis("plain\t●\t\t\t通知\r\nfirst\t●\t\t\t通知\t") + Sjis(kFirst) + "\r\n";
    EXPECT_EQ(after, expected);
}

// The list of mailboxes is part of the settings, which wait while
// monitoring runs: the page's tab can still be clicked.
TEST_F(MailboxesTest, TheBarAddsRenamesAndRemovesNothingWhileMonitoring) {
    AddSecond();
    AddCondition("plain", kSubject, "通知");
    w().b1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w().Mailbox(1).Counting(); }, 20'000));
    w().PageControl1->setCurrentWidget(w().TabSheet2);  // its tab clicked
    ASSERT_TRUE(w().MailboxBar->isVisible());
    EXPECT_FALSE(w().bMailboxAdd->isEnabled());
    EXPECT_FALSE(w().bMailboxDel->isEnabled());
    EXPECT_FALSE(w().eMailboxName->isEnabled());
    w().bMailboxDel->click();
    w().bMailboxAdd->click();
    EXPECT_EQ(w().MailboxCount(), 2u);
    EXPECT_TRUE(fs::exists(fs::path(dir_.path().toStdString()) / "MAILBOX2"));
    w().Stop();
    EXPECT_TRUE(window_controls::RunUntilStopped(w()));
    EXPECT_TRUE(w().bMailboxAdd->isEnabled());
    EXPECT_TRUE(w().bMailboxDel->isEnabled());
}

// A row limited to a mailbox follows it when it is renamed.
TEST_F(MailboxesTest, ARenamedMailboxKeepsItsRows) {
    AddSecond();
    AddConditionFor("second", kSecond);
    NameShown("ドコモ");
    EXPECT_EQ(w().cboMailbox->itemText(1), QStringLiteral("ドコモ"));
    EXPECT_EQ(w().sgeJokenItiran->Cells(kMailboxCol, 1), QStringLiteral("ドコモ"));
    // A name the job log could not show in brackets is refused and the old one stays.
    NameShown("[x]");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].buttons.size(), 1u) << "an error box";
    EXPECT_EQ(w().eMailboxName->text(), QStringLiteral("ドコモ"));
    w().Save_Ini();
    EXPECT_EQ(ReadBytes(fs::path(dir_.path().toStdString()) / "CONDITIONS.txt"),
              Sjis("second\t●\t\t\t通知\tドコモ\r\n"));
}

// Like every other field of the page, a name still being typed is saved when
// the window closes; a window that goes with the focus in the name field
// does not call the handler on its way.
TEST_F(MailboxesTest, ANameStillBeingTypedIsSavedOnClosing) {
    AddSecond();
    NameShown("ドコモ", false);
    ASSERT_TRUE(w().close());
    window_ = std::make_unique<TfrmVestrelMain>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_EQ(w().MailboxCount(), 2u);
    EXPECT_EQ(w().cboMailbox->itemText(1), QStringLiteral("ドコモ"));

    w().PageControl1->setCurrentWidget(w().TabSheet2);
    w().ShowMailbox(1);
    NameShown("au", false);
    ASSERT_TRUE(w().eMailboxName->hasFocus());
    window_.reset();
}

TEST_F(MailboxesTest, BothComeBackAfterARestartWithTheSharedKeysOnceInEnv) {
    AddSecond();
    w().cboInterval->setCurrentIndex(w().cboInterval->findText(QStringLiteral("30")));
    w().eName->setText(QStringLiteral("会社の名前"));
    w().ePassWord->setText(QStringLiteral("second secret"));
    w().ShowMailbox(0);
    w().eSend2->setText(QString::fromStdString(Address("also")));
    ASSERT_TRUE(w().close());

    window_ = std::make_unique<TfrmVestrelMain>();
    ASSERT_EQ(w().MailboxCount(), 2u);
    EXPECT_EQ(w().cboMailbox->itemText(0), QString::fromUtf8(kFirst));
    EXPECT_EQ(w().cboMailbox->itemText(1), QString::fromUtf8(kSecond));
    struct Page {
        std::string id;
        std::string password;
        MailProtocol protocol;
        int port;
        QString interval;
        QString name;
    };
    const Page pages[] = {
        {user_, servers_.pop3Password, MailProtocol::Pop3, servers_.pop3Port, "10", ""},
        {second_, "second secret", MailProtocol::Imap, servers_.imapPort, "30",
         QStringLiteral("会社の名前")},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        w().ShowMailbox(i);
        EXPECT_EQ(w().eID->text().toStdString(), pages[i].id);
        EXPECT_EQ(w().ePassWord->text().toStdString(), pages[i].password);
        EXPECT_EQ(w().cboProtocol->currentIndex(), static_cast<int>(pages[i].protocol));
        EXPECT_EQ(w().ePop3Port->text(), QString::number(pages[i].port));
        EXPECT_EQ(w().cboInterval->currentText(), pages[i].interval);
        EXPECT_EQ(w().eName->text(), pages[i].name);
        EXPECT_EQ(w().eSend1->text().toStdString(), Address("to"));
        EXPECT_EQ(w().eSend2->text().toStdString(), Address("also"));
    }
    const std::string ini = ReadBytes(fs::path(dir_.path().toStdString()) / "Vestrel.ini");
    const auto section = ini.find("[MAILBOX2]\r\n");
    ASSERT_NE(section, std::string::npos);
    EXPECT_LT(ini.find("SEND2=" + Address("also")), section);
    EXPECT_EQ(ini.find("SEND2=", section), std::string::npos) << ini;
    EXPECT_NE(ini.find("MAILBOXNAME=" + Sjis(kSecond) + "\r\n", section), std::string::npos);
}

}  // namespace
