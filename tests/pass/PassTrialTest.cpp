// 条件テスト and the deletion guard through the window, against Dovecot and
// the SMTP catcher: a mailbox of 30 mails, 25 of them matched by a delete
// row.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "app/WindowControls.h"
#include "tests/pass/PassFixture.h"
#include "tests/pass/RawMail.h"

namespace {

class TrialTest : public PassTest {
protected:
    void SetUp() override {
        msgbox::SetResponder([this](const msgbox::Shown& box) {
            shown_.push_back(box);
            return box.buttons.size() == 1 ? box.buttons.front() : answer_;
        });
        PassTest::SetUp();
        // Two to notify, two to forward, 25 advertisements, and one memo that
        // only the editor's condition looks for; a minute apart, the memo last.
        int minute = 0;
        const auto seed = [&](const std::string& subject) {
            RawMail mail;
            mail.subject = "Subject: " + subject + "\r\n";
            mail.date = "Date: Thu, 5 Mar 2026 09:" + std::to_string(10 + minute / 60) + ":" +
                        (minute % 60 < 10 ? "0" : "") + std::to_string(minute % 60) + " +0900\r\n";
            ++minute;
            Seed(mail.Text());
        };
        for (const char* subject : {"invoice 1", "invoice 2", "alert 1", "alert 2"}) {
            seed(subject);
        }
        for (int i = 1; i <= 25; ++i) {
            seed("ad " + std::to_string(i));
        }
        seed("memo");
    }
    void TearDown() override {
        PassTest::TearDown();
        msgbox::SetResponder({});
    }

    void AddRows() {
        AddCondition("invoice", kSubject, "通知");
        AddCondition("alert", kSubject, "転送");
        AddCondition("ad ", kSubject, "削除");
    }
    int Asked(const QString& start) const {
        int count = 0;
        for (const msgbox::Shown& box : shown_) {
            count += box.text.startsWith(start) ? 1 : 0;
        }
        return count;
    }

    QString answer_ = msgbox::kYes;
    std::vector<msgbox::Shown> shown_;
};

const QString kGuardQuestion = QStringLiteral("25件のメールを削除します. よろしいですか?");

TEST_F(TrialTest, ShowsWhatEachMessageWouldGetAndActsOnNothing) {
    AddRows();
    // Typed in the editor, not added.
    w().eKeyword->setText(QStringLiteral("memo"));
    w().chk1->setChecked(true);
    w().rdo1->setChecked(true);
    w().bJokenTest->click();
    EXPECT_TRUE(w().TrialRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w().TrialRunning(); }, 60'000));

    auto* dialog = w().findChild<QDialog*>(QStringLiteral("frmTrial"));
    ASSERT_NE(dialog, nullptr) << (shown_.empty() ? "" : shown_.back().text.toStdString());
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("lblTrialCounts"))
                    ->text()
                    .startsWith(QStringLiteral("通知 3件　転送 2件　削除 25件")));
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tblTrial"));
    ASSERT_EQ(table->rowCount(), 30);
    // Newest first: the memo, by the editor's row (the fourth).
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("memo"));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("通知"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("4: memo"));
    EXPECT_EQ(table->item(29, 2)->text(), QStringLiteral("invoice 1"));
    EXPECT_EQ(table->item(27, 3)->text(), QStringLiteral("転送"));
    EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("削除"));
    dialog->close();

    EXPECT_EQ(servers_.MailboxMessages(user_).size(), 30u);
    EXPECT_TRUE(servers_.Caught(Address("to")).empty());
    EXPECT_EQ(LogTexts(), std::vector<std::string>{Sjis("条件テストを実行しました　件数:30")});
    EXPECT_TRUE(Keys().empty());
    EXPECT_FALSE(std::filesystem::exists("EXAMINED.txt"));
}

// Too many deletions for one check: none happen, the user is asked, and
// はい lets the next check delete them all.
TEST_F(TrialTest, TheGuardHoldsDeletionsBackUntilTheUserAllowsThem) {
    AddCondition("ad ", kSubject, "削除");
    answer_ = msgbox::kYes;
    const core::CheckReport first = Pass();
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(first.guarded.size(), 25u);
    EXPECT_EQ(Asked(kGuardQuestion), 1);
    EXPECT_EQ(servers_.MailboxMessages(user_).size(), 30u);
    EXPECT_EQ(LogTexts(), std::vector<std::string>{
                              Sjis("削除件数が上限を超えたため削除しませんでした　件数:25")});

    EXPECT_FALSE(Pass().failed);
    EXPECT_EQ(LeftInMailbox(5).size(), 5u);
}

// いいえ keeps them: no later check deletes them or asks again, also after a
// restart.
TEST_F(TrialTest, KeptMessagesAreNeitherDeletedNorAskedAboutAgain) {
    AddCondition("ad ", kSubject, "削除");
    answer_ = msgbox::kNo;
    (void)Pass();
    (void)Pass();
    w().Save_Ini();
    window_ = std::make_unique<TfrmVestrelMain>();
    window_->ePassWord->setText(QString::fromStdString(servers_.pop3Password));
    (void)Pass();
    EXPECT_EQ(Asked(kGuardQuestion), 1);
    EXPECT_EQ(servers_.MailboxMessages(user_).size(), 30u);
}

}  // namespace
