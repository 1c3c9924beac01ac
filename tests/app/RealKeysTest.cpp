// The real window on a real X server, driven by real key presses (XTest,
// through xdotool) and answered in the real message boxes: one key press
// answers one question, and nothing typed during a check reaches the window
// after it. The test starts its own Xvfb.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/VestrelMain.h"
#include "app/WindowControls.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "tests/app/XServer.h"
#include "tests/servers/ScriptedServer.h"

namespace {

// Keys as the X server gets them from a keyboard.
void Press(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(xdotool.waitForFinished(10'000)) << "xdotool did not finish";
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
}

// Steps run one after the other from the event loop, each once `ready`
// holds: a box's own event loop, or a check's waits, run them too. A step
// not reached within the deadline fails the test.
struct Step {
    const char* name;
    std::function<bool()> ready;
    std::function<void()> act;
};

void RunSteps(std::vector<Step> steps, int ms = 30'000) {
    std::size_t next = 0;
    bool busy = false;
    const QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (busy) {
            return;
        }
        if (next == steps.size()) {
            // A box that opens now was asked for by no step: close it, so
            // that its event loop returns.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "a box opened after the last step: " << box->text().toStdString();
                box->done(0);
            }
            loop.quit();
            return;
        }
        busy = true;
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "step not reached: " << steps[next].name;
            next = steps.size();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        } else if (steps[next].ready()) {
            steps[next++].act();
        }
        busy = false;
    });
    poll.start(10);
    loop.exec();
}

// A message box that is open and has the keyboard.
QMessageBox* FocusedBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || QGuiApplication::focusWindow() == nullptr ||
        QGuiApplication::focusWindow() != box->windowHandle()) {
        return nullptr;
    }
    return box;
}

bool Idle(TfrmVestrelMain& w) {
    return w.lblStat->text() == QStringLiteral("待機中") && w.Timer1->isActive();
}

bool AnyBoxOpen() {
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<const QMessageBox*>(widget) != nullptr && widget->isVisible()) {
            return true;
        }
    }
    return QApplication::activeModalWidget() != nullptr;
}

class RealKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        window_ = std::make_unique<TfrmVestrelMain>();
        window_->show();
        window_->activateWindow();
        RunSteps({{"the window is active", [&] { return window_->isActiveWindow(); }, [] {}}});
    }
    void TearDown() override {
        window_.reset();
        QDir::setCurrent(originalDir_);
    }

    // Settings that pass every start check, a condition that sends nothing
    // and the POP3 server on `port`.
    void Fill(int port) {
        TfrmVestrelMain& w = *window_;
        w.eSMTP->setText(QStringLiteral("127.0.0.1"));
        w.ePOP3->setText(QStringLiteral("127.0.0.1"));
        w.eID->setText(QStringLiteral("user"));
        w.ePassWord->setText(QStringLiteral("secret"));
        w.eMail->setText(QStringLiteral("me@example.jp"));
        w.eSend1->setText(QStringLiteral("to@example.jp"));
        w.sgeJokenItiran->setCells(0, 1, QStringLiteral("abc"));
        w.sgeJokenItiran->setCells(1, 1, QStringLiteral("●"));
        w.sgeJokenItiran->setCells(4, 1, QStringLiteral("削除"));
        w.JokenCount = 1;
        window_controls::UsePlainConnections(w, port);
    }

    // Presses `key`, then Enter once the box it opens has the keyboard.
    static std::vector<Step> AnswerWithEnter(const char* key, const QString& question) {
        return {{key, [] { return true; },
                 [key] {
                     Press({QStringLiteral("key"), QString::fromLatin1(key)});
                 }},
                {"the box has the keyboard", [] { return FocusedBox() != nullptr; },
                 [question] {
                     EXPECT_EQ(FocusedBox()->text(), question);
                     Press({QStringLiteral("key"), QStringLiteral("Return")});
                 }}};
    }

    QString Status() const { return window_->lblStat->text(); }

    QString originalDir_ = QDir::currentPath();
    QTemporaryDir dir_;
    std::unique_ptr<TfrmVestrelMain> window_;
};

TEST_F(RealKeysTest, EnterOnTheStopQuestionAfterALongCheckStopsAndOpensNothing) {
    // Silent after its greeting for three seconds, then gone: the first check
    // waits on the network and fails.
    mailtest::ScriptedServer server({"S: +OK ready", "C: CAPA", "PAUSE 3000", "DROP"});
    Fill(server.Port());
    window_->eKeyword->setFocus();
    bool typedDuringTheCheck = false;
    QTimer::singleShot(1500, [&] {
        typedDuringTheCheck = Status() == QStringLiteral("処理中");
        Press({QStringLiteral("type"), QStringLiteral("xyz")});
        Press({QStringLiteral("key"), QStringLiteral("F12")});
    });

    QElapsedTimer settled;
    std::vector<Step> steps = AnswerWithEnter("F1", QStringLiteral("監視開始します."));
    steps.push_back({"the check failed", [&] { return Idle(*window_); },
                     [&] {
                         EXPECT_TRUE(typedDuringTheCheck);
                         // The window kept answering: the keys reached the box
                         // once, and F12 is refused while monitoring.
                         EXPECT_EQ(window_->eKeyword->text(), QStringLiteral("xyz"))
                             << "typed during the check";
                         EXPECT_TRUE(window_->isVisible()) << "F12 during the check";
                         EXPECT_FALSE(AnyBoxOpen());
                     }});
    for (Step& step : AnswerWithEnter("F6", QStringLiteral("監視停止します."))) {
        steps.push_back(std::move(step));
    }
    steps.push_back({"stopped", [&] { return Status() == QStringLiteral("停止中"); },
                     [&] { settled.start(); }});
    // Whatever the keys left behind has had its time to arrive.
    steps.push_back({"a second later", [&] { return settled.elapsed() > 1000; }, [] {}});
    RunSteps(std::move(steps));
    EXPECT_EQ(Status(), QStringLiteral("停止中"));
    EXPECT_FALSE(AnyBoxOpen());
    EXPECT_TRUE(window_->b1->isEnabled());
    EXPECT_FALSE(window_->b3->isEnabled());
    EXPECT_EQ(server.Finish(), "");
}

}  // namespace

int main(int argc, char** argv) {
    return RunTestsOnOwnXServer(argc, argv);
}
