// The message boxes as the window manager sees them: the _NET_WM_NAME of the
// box's window on a real X server, read with xprop. The test starts its own
// Xvfb, which picks a free display number itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <functional>
#include <string>

#include "platform/MessageBox.h"
#include "tests/app/XServer.h"

namespace {

const QString kDisplayName = QStringLiteral("オルベリン");

// What xprop prints for the window's _NET_WM_NAME.
std::string WindowManagerName(WId window) {
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"),
                 QStringLiteral("_NET_WM_NAME")});
    if (!xprop.waitForFinished(10000)) {
        xprop.kill();
        xprop.waitForFinished(1000);
        return "(xprop did not finish: " + xprop.errorString().toStdString() + ")";
    }
    return (xprop.readAllStandardOutput() + xprop.readAllStandardError()).trimmed().toStdString();
}

// Runs `show`, which opens a box, reads the box's _NET_WM_NAME while it is
// open and closes it. A box that does not open within the deadline is a
// failure, and whatever modal window is open then is closed.
std::string NameOfBoxShownBy(const std::function<void()>& show) {
    std::string name = "(no box seen)";
    const QDeadlineTimer deadline(15000);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible()) {
            poll.stop();
            name = WindowManagerName(box->winId());
            box->done(0);
        } else if (deadline.hasExpired()) {
            poll.stop();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        }
    });
    poll.start();
    show();
    return name;
}

std::string Expected(const char* caption) {
    return std::string("_NET_WM_NAME = \"") + caption + "\"";
}

TEST(MessageBoxWindowName, IsExactlyTheCaption) {
    EXPECT_EQ(NameOfBoxShownBy([] { msgbox::Error(nullptr, QStringLiteral("接続できません.")); }),
              Expected("エラー"));
    EXPECT_EQ(NameOfBoxShownBy([] {
                  (void)msgbox::WarningQuestion(nullptr, QStringLiteral("監視停止します."));
              }),
              Expected("警告"));
    EXPECT_EQ(NameOfBoxShownBy([] {
                  (void)msgbox::InformationQuestion(nullptr, QStringLiteral("監視開始します."));
              }),
              Expected("情報"));
    EXPECT_EQ(NameOfBoxShownBy([] {
                  msgbox::Plain(nullptr, QStringLiteral("確認"), QStringLiteral("初期化完了"));
              }),
              Expected("確認"));
}

TEST(MessageBoxWindowName, OfTheDefaultErrorReportIsTheApplicationTitle) {
    EXPECT_EQ(NameOfBoxShownBy([] { msgbox::ErrorReport(nullptr, QStringLiteral("切断")); }),
              Expected("オルベリン"));
}

TEST(MessageBoxWindowName, LeavesTheDisplayNameAsItWas) {
    (void)NameOfBoxShownBy([] { msgbox::Error(nullptr, QStringLiteral("接続できません.")); });
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), kDisplayName);
}

}  // namespace

int main(int argc, char** argv) {
    return RunTestsOnOwnXServer(argc, argv);
}
