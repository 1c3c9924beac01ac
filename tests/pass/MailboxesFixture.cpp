/*
 * Drives the main window as a user would, to set up and use a second mailbox. SetUp installs a
 * message box responder before the base fixture starts: it answers single-button boxes with that
 * button and others with `answer`, and records each box in `shown`. TearDown empties the second
 * user's mailbox and removes the responder. The helpers work through the window's widgets: Choose
 * and NameShown select and rename, AddSecond adds and fills a mailbox, AddConditionFor adds a
 * notify row and CheckAllOnce runs one round of checks. ReadBytes and Snapshot capture a directory
 * tree for comparison.
 */
#include "tests/pass/MailboxesFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <iterator>

#include "app/WindowControls.h"
#include "tests/pass/SjisText.h"

namespace fs = std::filesystem;

void MailboxesTest::SetUp() {
    msgbox::SetResponder([this](const msgbox::Shown& box) {
        shown.push_back(box);
        return box.buttons.size() == 1 ? box.buttons.front() : answer;
    });
    // Called after the responder is set, so any box the base setup raises is already answered and
    // recorded.
    PassTest::SetUp();
    // The bar shows with the mail settings page.
    w().PageControl1->setCurrentWidget(w().TabSheet2);
}

void MailboxesTest::TearDown() {
    PassTest::TearDown();
    // Runs after the base teardown and leaves second_'s mailbox empty for the next test.
    servers_.EmptyMailbox(second_);
    msgbox::SetResponder({});
}

void MailboxesTest::NameShown(const char* utf8, bool confirm) {
    QLineEdit* field = w().eMailboxName;
    field->setFocus();
    field->selectAll();
    // Japanese comes through the input method, which commits the text.
    QInputMethodEvent typed;
    typed.setCommitString(QString::fromUtf8(utf8));
    QCoreApplication::sendEvent(field, &typed);
    ASSERT_TRUE(field->isModified());
    if (confirm) {
        QTest::keyClick(field, Qt::Key_Return);
    }
}

void MailboxesTest::Choose(int index) {
    w().cboMailbox->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
    // emitted here to run the window's handler.
    emit w().cboMailbox->activated(index);
    ASSERT_EQ(w().ShownMailbox(), std::size_t(index));
}

void MailboxesTest::AddSecond(MailProtocol protocol) {
    // One mailbox alone has no name to edit: the first is named once there
    // is a second, chosen in the list.
    w().bMailboxAdd->click();
    // Adding selects the new mailbox, index 1, so the first must be chosen again before it can be
    // named.
    ASSERT_EQ(w().MailboxCount(), 2u);
    ASSERT_EQ(w().ShownMailbox(), 1u);
    Choose(0);
    NameShown(kFirst);
    Choose(1);
    NameShown(kSecond);
    w().eSMTP->setText(QString::fromStdString(servers_.smtpHost));
    w().ePOP3->setText(QString::fromStdString(servers_.pop3Host));
    w().eID->setText(QString::fromStdString(second_));
    w().ePassWord->setText(QString::fromStdString(servers_.pop3Password));
    w().eMail->setText(QStringLiteral("second@example.jp"));
    // The same port goes to the connection settings and to the port field, IMAP's or POP3's.
    const int port = protocol == MailProtocol::Imap ? servers_.imapPort : servers_.pop3Port;
    window_controls::UsePlainConnections(w(), port, servers_.smtpPort);
    // Relies on the protocol combo listing its entries in the enum's order.
    w().cboProtocol->setCurrentIndex(static_cast<int>(protocol));
    w().ePop3Port->setText(QString::number(port));
}

void MailboxesTest::AddConditionFor(const char* keyword, const char* utf8) {
    w().eKeyword->setText(QString::fromUtf8(keyword));
    w().chk1->setChecked(true);
    w().chk2->setChecked(false);
    w().chk3->setChecked(false);
    w().rdo1->setChecked(true);
    const int choice = w().cboJokenMailbox->findText(QString::fromUtf8(utf8));
    // findText gives -1 when the text is missing; index 0 is rejected too, so the match must lie
    // past the list's first entry.
    ASSERT_GT(choice, 0) << utf8 << " is not offered";
    w().cboJokenMailbox->setCurrentIndex(choice);
    w().bJokenAdd->click();
}

void MailboxesTest::CheckAllOnce() {
    w().b1->click();
    // True once every mailbox reports Counting(); checked again on each wait.
    const auto allWaiting = [this] {
        for (std::size_t i = 0; i < w().MailboxCount(); ++i) {
            if (!w().Mailbox(i).Counting()) {
                return false;
            }
        }
        return true;
    };
    // Waits at most 60 seconds, then stops monitoring either way.
    EXPECT_TRUE(QTest::qWaitFor(allWaiting, 60'000)) << "the first checks did not end";
    w().Stop();
    EXPECT_TRUE(window_controls::RunUntilStopped(w()));
}

std::vector<std::string> MailboxesTest::NotifiedLines() const {
    std::vector<std::string> lines;
    for (const std::string& text : LogTexts()) {
        // Matched against a Shift_JIS substring, so the log texts are compared as Shift_JIS bytes.
        if (text.find(Sjis("通知しました")) != std::string::npos) {
            lines.push_back(text);
        }
    }
    return lines;
}

std::string ReadBytes(const fs::path& file) {
    // Binary mode keeps every byte; a file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Tree Snapshot(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            // Directories get a trailing '/' and an empty value so empty ones still show; for
            // example, root/a/b.txt gives "a/" and "a/b.txt".
            tree[name + "/"] = "";
        } else {
            tree[name] = ReadBytes(entry.path());
        }
    }
    return tree;
}
