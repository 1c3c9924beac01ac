// Checks of an IMAP folder through the window, against the test run's Dovecot:
// the same conditions, actions and log lines as POP3, a deletion that moves
// the message to the folder marked \Trash, and no message ever marked \Seen.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/WindowControls.h"
#include "core/pass/ConditionLayout.h"
#include "core/watch/CheckInputs.h"
#include "platform/MessageBox.h"
#include "tests/pass/PassFixture.h"
#include "tests/pass/RawMail.h"

namespace {

namespace fs = std::filesystem;

class PassImapTest : public PassTest {
protected:
    void SetUp() override {
        PassTest::SetUp();
        window_controls::UsePlainConnections(w(), servers_.imapPort, servers_.smtpPort);
        w().cboProtocol->setCurrentIndex(static_cast<int>(MailProtocol::Imap));
        w().ePop3Port->setText(QString::number(servers_.imapPort));
    }

    // The maildir file names of a folder ("" for INBOX, ".Trash"), whose
    // flags follow ":2,".
    [[nodiscard]] std::vector<std::string> Files(const std::string& folder) const {
        std::vector<std::string> names;
        const fs::path base = servers_.maildirs / user_ / "Maildir" / folder;
        for (const char* part : {"new", "cur"}) {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(base / part, ignored)) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    [[nodiscard]] static bool Seen(const std::string& file) {
        const auto flags = file.find(":2,");
        return flags != std::string::npos && file.find('S', flags) != std::string::npos;
    }
};

TEST_F(PassImapTest, AMatchIsNotifiedForwardedAndMovedToTheTrashOnce) {
    Seed(RawMail{}.Text());
    AddCondition("plain", kSubject, "通知");
    AddCondition("plain", kSubject, "転送");
    AddCondition("plain", kSubject, "削除");
    EXPECT_FALSE(Pass().failed);
    ASSERT_EQ(servers_.WaitForCaught(Address("to"), 2).size(), 2u) << "notified and forwarded";
    EXPECT_TRUE(Files("").empty()) << "gone from the inbox";
    const auto trash = Files(".Trash");
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_FALSE(Seen(trash[0])) << trash[0];
    const auto logs = LogTexts();
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[2].rfind(Sjis("削除しました　件名:plain subject"), 0), 0u);

    EXPECT_FALSE(Pass().failed);
    EXPECT_EQ(LogTexts().size(), 3u) << "the second check found nothing to do";
    EXPECT_EQ(servers_.Caught(Address("to")).size(), 2u);
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(kStamp) + "plain subject"});
}

// Without a delete row the folder is opened read-only; reading the whole
// message for a body condition leaves it unread in the user's mailer.
TEST_F(PassImapTest, ReadingLeavesEveryMessageUnseen) {
    Seed(RawMail{}.Text());
    RawMail other;
    other.subject = "Subject: other\r\n";
    other.body = "keyword in the body\r\n";
    Seed(other.Text());
    AddCondition("keyword", kBody, "通知");
    EXPECT_FALSE(Pass().failed);
    EXPECT_EQ(servers_.WaitForCaught(Address("to"), 1).size(), 1u);
    const auto inbox = Files("");
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_TRUE(std::none_of(inbox.begin(), inbox.end(), Seen));
}

// 条件テスト on the folder: the rows (not added to the list) would notify,
// forward and delete, and the server sees no change: every message stays in
// the inbox unread, nothing goes to the trash, the catcher gets nothing.
TEST_F(PassImapTest, ATrialChangesNothingOnTheServer) {
    for (int i = 0; i < 3; ++i) {
        RawMail mail;
        mail.subject = "Subject: plain " + std::to_string(i) + "\r\n";
        mail.date = "Date: Thu, 5 Mar 2026 09:1" + std::to_string(i) + ":00 +0900\r\n";
        Seed(mail.Text());
    }
    w().ApplySettingsPage();
    core::CheckInputs inputs;
    const auto row = [](const std::string& keyword, std::string_view action) {
        return core::CheckInputs::Row{
            keyword, std::string(condition_text::kMark), "", "", std::string(action), ""};
    };
    inputs.rows = {row("plain", condition_text::kNotify), row("plain 1", condition_text::kForward),
                   row("plain", condition_text::kDelete)};
    inputs.destinations = {Address("to"), "", "", "", ""};
    core::SnapshotNeeds needs(std::move(inputs), std::make_shared<core::CheckCancel>());
    const core::TrialResult result = w().watch().RunTrial(needs);
    ASSERT_EQ(result.messages.size(), 3u);
    EXPECT_EQ(result.messages[0].subject, "plain 2") << "newest first";
    EXPECT_EQ(result.notify, 3);
    EXPECT_EQ(result.forward, 1);
    EXPECT_EQ(result.deletions, 3);
    const auto inbox = Files("");
    EXPECT_EQ(inbox.size(), 3u);
    EXPECT_TRUE(std::none_of(inbox.begin(), inbox.end(), Seen));
    EXPECT_TRUE(Files(".Trash").empty());
    EXPECT_EQ(LogTexts(), std::vector<std::string>{Sjis("条件テストを実行しました　件数:3")});
    EXPECT_TRUE(Keys().empty());
    QTest::qWait(500);  // a mail sent would have reached the catcher by now
    EXPECT_TRUE(servers_.Caught(Address("to")).empty());
}

TEST_F(PassImapTest, AWrongPasswordIsAnImapLoginFailure) {
    w().ePassWord->setText(QStringLiteral("not the password"));
    AddCondition("plain", kSubject, "通知");
    const core::CheckReport report = Pass();
    EXPECT_TRUE(report.failed);
    EXPECT_EQ(report.trouble.rfind("IMAPログイン失敗: ", 0), 0u) << report.trouble;
    ASSERT_FALSE(LogTexts().empty());
    EXPECT_EQ(LogTexts()[0], Sjis("IMAPログイン失敗"));
}

// Monitoring an IMAP folder with the longest interval: a mail delivered
// while the window waits is announced by the idling connection and checked
// within seconds, not at the end of the interval.
TEST_F(PassImapTest, AMailDeliveredWhileIdlingIsNotifiedAtOnce) {
    AddCondition("plain", kSubject, "通知");
    w().cboInterval->setCurrentIndex(w().cboInterval->count() - 1);
    msgbox::SetResponder([](const msgbox::Shown&) { return msgbox::kYes; });
    w().b1->click();
    const auto waiting = [&] {
        return w().lblStat->text() == QStringLiteral("待機中") && w().Timer1->isActive();
    };
    ASSERT_TRUE(QTest::qWaitFor(waiting, 20'000));
    QTest::qWait(1'500);  // the idle connection logs in and idles
    Seed(RawMail{}.Text());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !servers_.Caught(Address("to")).empty(); }, 15'000))
        << "notified while the interval still runs";
    EXPECT_TRUE(QTest::qWaitFor(waiting, 10'000));
    EXPECT_GT(w().watch().SecondsLeft(), 60) << "the countdown started anew after the check";
    w().Stop();
    EXPECT_TRUE(window_controls::RunUntilStopped(w()));
    msgbox::SetResponder({});
    EXPECT_EQ(servers_.Caught(Address("to")).size(), 1u);
}

}  // namespace
