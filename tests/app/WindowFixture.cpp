/*
 * Implements the window fixture. BoxScript serves as the message box responder for its lifetime,
 * recording each box and answering from its script. WindowTest builds a shown window in an empty
 * temporary directory and fills in settings whose passes fail at once. RunMonitoring drives the
 * monitoring loop with a 5 ms poll that runs each step once it is ready and stops monitoring after
 * the last.
 */
#include "tests/app/WindowFixture.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "components/StringGridEx.h"
#include "jtext/charset.h"

BoxScript::BoxScript() {
    // Captures this; the destructor removes the responder so no box reaches a destroyed script.
    msgbox::SetResponder([this](const msgbox::Shown& box) { return Answer(box); });
}

BoxScript::~BoxScript() {
    msgbox::SetResponder({});
}

// Records first, then calls onShow, then looks for a scripted answer by exact text; a box with one
// button gets that button.
QString BoxScript::Answer(const msgbox::Shown& box) {
    shown.push_back(box);
    if (onShow) {
        onShow(box);
    }
    if (auto it = answers.find(box.text); it != answers.end()) {
        return it->second;
    }
    if (box.buttons.size() == 1) {
        return box.buttons.front();
    }
    // Any other box is an unscripted question: it fails the test and is answered No.
    ADD_FAILURE() << "unexpected question: " << box.text.toStdString();
    return msgbox::kNo;
}

std::string Sjis(const char* utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "CP932", "?");
}

void WindowTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    // Set before the window is built, so the files it reads and writes are in the empty directory.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    window_ = std::make_unique<TfrmVestrelMain>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
}

void WindowTest::TearDown() {
    // The window is destroyed before the directory is restored, so its last writes still land in
    // the temporary one.
    window_.reset();
    QDir::setCurrent(originalDir_);
}

void WindowTest::FillValidSettings() {
    w().eSMTP->setText(QStringLiteral("127.0.0.1"));
    w().ePOP3->setText(QStringLiteral("127.0.0.1"));
    w().eID->setText(QStringLiteral("user"));
    w().ePassWord->setText(QStringLiteral("secret"));
    w().eMail->setText(QStringLiteral("me@example.jp"));
    w().eSend1->setText(QStringLiteral("to@example.jp"));
    w().sgeJokenItiran->setCells(0, 1, QStringLiteral("abc"));
    w().sgeJokenItiran->setCells(1, 1, QStringLiteral("●"));
    w().sgeJokenItiran->setCells(4, 1, QStringLiteral("通知"));
    w().JokenCount = 1;
    // A port that was free a moment ago: the login of a pass fails at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    window_controls::UsePlainConnections(w(), probe.serverPort());
}

bool WindowTest::WaitingAfterPass() const {
    return window_->lblStat->text() == QStringLiteral("待機中") && !window_->watch().CheckAsked() &&
           window_->Timer1->isActive();
}

bool WindowTest::Stopped() const {
    return window_->lblStat->text() == QStringLiteral("停止中");
}

void WindowTest::RunMonitoring(std::vector<Step> steps, const std::function<void()>& start) {
    boxes_.answers[kStartQuestion] = msgbox::kYes;
    std::size_t next = 0;
    bool busy = false;
    // One deadline counts from before the start for all steps together, not per step.
    QDeadlineTimer deadline(10'000);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // busy keeps a tick from running while an earlier tick's step is still running, for
        // example inside a nested event loop.
        if (busy) {
            return;
        }
        busy = true;
        if (next < steps.size() && deadline.hasExpired()) {
            ADD_FAILURE() << "step not reached: " << steps[next].name;
            // On timeout next jumps to the end, so the run is stopped like a finished one.
            next = steps.size();
        } else if (next < steps.size() && steps[next].ready()) {
            steps[next++].act();
        }
        if (next == steps.size()) {
            // Stop is called on every tick after the last step until the loop ends.
            w().Stop();
        }
        busy = false;
    });
    poll.start();
    if (start) {
        start();
    } else {
        w().b1->click();
    }
    EXPECT_TRUE(window_controls::RunUntilStopped(w())) << "monitoring did not stop";
    poll.stop();
    EXPECT_EQ(next, steps.size()) << "monitoring ended early";
}
