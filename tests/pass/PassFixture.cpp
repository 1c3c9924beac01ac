/*
 * Implements the pass fixture. Each test gets a fresh window in a temporary working directory,
 * filled in with the test servers' hosts, user and password, notifying by mail to one address. The
 * helpers then drive that window the way the user or the monitoring loop would: condition rows are
 * written straight into the grid, Pass starts one check and spins the event loop until it ends,
 * and Monitor clicks start and polls the status to ask for each further pass. Every helper reaches
 * the window through w(), so SetUp must have run first; TearDown restores the directory and
 * empties the user's mailbox.
 */
#include "tests/pass/PassFixture.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "app/WindowControls.h"
#include "components/StringGridEx.h"
#include "jtext/charset.h"
#include "jtext/jconvert.h"
#include "platform/SjisText.h"

void PassTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    // The working directory changes before the window exists, so relative files such as
    // EXAMINED.txt are read and written inside the temporary directory.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    window_ = std::make_unique<TfrmVestrelMain>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));

    w().eSMTP->setText(QString::fromStdString(servers_.smtpHost));
    w().ePOP3->setText(QString::fromStdString(servers_.pop3Host));
    w().eID->setText(QString::fromStdString(user_));
    w().ePassWord->setText(QString::fromStdString(servers_.pop3Password));
    w().eMail->setText(QStringLiteral("watch@example.jp"));
    window_controls::UsePlainConnections(w(), servers_.pop3Port, servers_.smtpPort);
    // Notifications by mail alone, which is what these tests look at.
    w().cboNotifyBy->setCurrentIndex(static_cast<int>(NotifyBy::Mail));
    SetDestinations({Address("to")});
}

void PassTest::TearDown() {
    window_.reset();
    QDir::setCurrent(originalDir_);
    servers_.EmptyMailbox(user_);
}

void PassTest::AddCondition(const char* keyword, int places, const char* action) {
    int& count = w().JokenCount;
    // Rows start at 1 and row 0 is never written: with two rows already present, the count becomes
    // 3 and the new row is row 3.
    const int row = ++count;
    const QString mark = QStringLiteral("●");
    w().sgeJokenItiran->setCells(0, row, QString::fromUtf8(keyword));
    // Each place bit is tested on its own, so kSubject | kBody (5) marks columns 1 and 3.
    w().sgeJokenItiran->setCells(1, row, (places & kSubject) != 0 ? mark : QString());
    w().sgeJokenItiran->setCells(2, row, (places & kSender) != 0 ? mark : QString());
    w().sgeJokenItiran->setCells(3, row, (places & kBody) != 0 ? mark : QString());
    w().sgeJokenItiran->setCells(4, row, QString::fromUtf8(action));
}

void PassTest::SetDestinations(const std::vector<std::string>& fields) {
    QLineEdit* boxes[] = {w().eSend1, w().eSend2, w().eSend3, w().eSend4, w().eSend5};
    // All five boxes are always set. Boxes past the given fields are cleared, so {"a"} empties
    // eSend2 to eSend5, and fields beyond the fifth are ignored.
    for (std::size_t i = 0; i < 5; ++i) {
        boxes[i]->setText(i < fields.size() ? QString::fromStdString(fields[i]) : QString());
    }
}

core::CheckReport PassTest::Pass() {
    w().ApplySettingsPage();
    w().PopStart();
    QDeadlineTimer deadline(120'000);
    // The pass runs while events are processed, in slices of up to 50 ms for at most 120 s. On
    // timeout the expectation below fails, but the last report is still returned.
    while (w().PassRunning() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_FALSE(w().PassRunning()) << "the check did not end";
    return w().LastReport();
}

void PassTest::Monitor(int passes, const std::function<void(int)>& between) {
    int done = 0;
    QTimer poll;
    QDeadlineTimer deadline(60'000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A pass counts as finished when the status reads 待機中, no further pass has been asked for,
        // and the interval timer runs. With passes = 2, the first such tick makes done 1 and asks
        // again; the second makes done 2 and stops.
        const bool waitingAfterPass = w().lblStat->text() == QStringLiteral("待機中") &&
                                      !w().watch().CheckAsked() && w().Timer1->isActive();
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "only " << done << " passes ran";
            w().Stop();
        } else if (waitingAfterPass && ++done < passes) {
            if (between) {
                between(done);
            }
            w().AskForPass();
        } else if (waitingAfterPass) {
            w().Stop();
        }
    });
    poll.start(5);
    w().b1->click();
    EXPECT_TRUE(window_controls::RunUntilStopped(w()));
    EXPECT_EQ(done, passes);
    EXPECT_EQ(w().lblStat->text(), QStringLiteral("停止中"));
}

std::vector<std::string> PassTest::LogTexts() const {
    std::vector<std::string> texts;
    const QStringList lines = window_->reLog->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        // "yy/mm/dd hh:nn:ss [" text "]"
        const QString text = line.mid(19, line.size() - 20);
        texts.push_back(sjis::FromUnicode(text, QString()));
    }
    return texts;
}

std::vector<std::string> PassTest::Keys() {
    const auto& list = w().watch().SendList();
    return {list.begin(), list.end()};
}

std::vector<std::string>& PassTest::Body() {
    return w().watch().BodyList();
}

std::string PassTest::Address(const std::string& tag) const {
    return user_ + "-" + tag + "@example.jp";
}

std::vector<std::string> PassTest::LeftInMailbox(std::size_t expected) const {
    QDeadlineTimer deadline(5'000);
    for (;;) {
        auto left = servers_.MailboxMessages(user_);
        // Polls every 20 ms for up to 5 s and returns whatever is there at the deadline.
        if (left.size() == expected || deadline.hasExpired()) {
            return left;
        }
        QThread::msleep(20);
    }
}

std::string HeaderOf(const std::string& data, const std::string& name) {
    // The leading CR LF lets the first header match like any later one.
    const std::string head = "\r\n" + data.substr(0, data.find("\r\n\r\n") + 2);
    const std::string start = "\r\n" + name + ": ";
    std::size_t pos = head.find(start);
    if (pos == std::string::npos) {
        return {};
    }
    pos += start.size();
    std::string value;
    for (;;) {
        const std::size_t end = head.find("\r\n", pos);
        value += head.substr(pos, end - pos);
        // A following line that starts with a space or tab continues the value: the CR LF is
        // dropped and that leading blank is kept.
        if (end == std::string::npos || end + 2 >= head.size() ||
            (head[end + 2] != ' ' && head[end + 2] != '\t')) {
            return value;
        }
        pos = end + 2;
    }
}

std::vector<std::string> BodyLinesOf(const std::string& data) {
    std::vector<std::string> lines;
    std::size_t pos = data.find("\r\n\r\n");
    if (pos == std::string::npos) {
        return lines;
    }
    pos += 4;
    while (pos < data.size()) {
        const std::size_t end = data.find("\r\n", pos);
        // A last segment without CR LF is still added, so "a\r\nb" gives "a" and "b", while
        // "a\r\n" gives only "a".
        lines.push_back(jtext::JisToSjis(data.substr(pos, end - pos)));
        if (end == std::string::npos) {
            break;
        }
        pos = end + 2;
    }
    return lines;
}
