/*
 * Takes the tray-menu and trouble-notification shots by driving the real window into a failing
 * watch. It waits for a system tray, points POP3 at a local port nobody listens on, and answers
 * every message box with yes. Then it starts monitoring and lets a 50 ms poll press "check now"
 * until the tray lamp turns Trouble. At that point it shoots both pictures and stops the window,
 * which ends RunUntilStopped. The responder is cleared afterwards.
 */
#include "app/screenshot/DesktopShots.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>

#include "app/TrayIcon.h"
#include "app/WindowControls.h"
#include "platform/MessageBox.h"

namespace {

// Runs a nested event loop for `ms` milliseconds, so painting, the tray and the watch's timers
// keep running during the pause.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool SaveScreen(const QRect& area, const QString& path) {
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    const bool saved = !shot.isNull() && shot.save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

// Binds an ephemeral localhost port and returns its number. The listener closes when `probe` is
// destroyed on return, so connections to that port are refused unless something else takes it.
int ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Polls every 100 ms for up to 10 s, because a tray may register after the program starts.
bool WaitForTray() {
    QDeadlineTimer deadline(10'000);
    while (!QSystemTrayIcon::isSystemTrayAvailable() && !deadline.hasExpired()) {
        Wait(100);
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// The notification daemon shows its notifications at the top right.
bool ShootNotification(const QDir& out) {
    // For a 1920-pixel screen, right() is 1919, so the strip spans x 1499 to 1918 and the top 112
    // rows.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return SaveScreen(QRect(screen.right() - 420, 0, 420, 112),
                      out.filePath(QStringLiteral("notification.png")));
}

bool ShootTrayMenu(TrayIcon& tray, const QDir& out) {
    QMenu* menu = tray.Menu();
    const QRect icon = tray.Geometry();
    const QSize size = menu->sizeHint();
    // Right edge aligned with the icon's right edge, bottom 2 px above the icon.
    menu->popup(QPoint(icon.right() - size.width(), icon.top() - size.height() - 2));
    Wait(500);
    // Includes the icon, with margins of 40 px left, 12 up and 8 right and down.
    const QRect area = menu->geometry().united(icon).adjusted(-40, -12, 8, 8);
    const bool saved = SaveScreen(area, out.filePath(QStringLiteral("tray-menu.png")));
    menu->hide();
    return saved;
}

}  // namespace

bool TakeDesktopShots(TfrmVestrelMain& w, const QDir& out) {
    if (!WaitForTray()) {
        std::fprintf(stderr, "FAILED: no system tray on this display\n");
        return false;
    }
    w.ePOP3->setText(QStringLiteral("127.0.0.1"));
    window_controls::UsePlainConnections(w, ClosedPort());
    msgbox::SetResponder([](const msgbox::Shown& box) {
        std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
        return msgbox::kYes;
    });
    TrayIcon& tray = window_controls::Tray(w);
    bool ok = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Acts only between passes: the timer is running and no check is already pending.
        const bool waiting = w.Timer1->isActive() && !w.watch().CheckAsked();
        if (!waiting) {
            return;
        }
        if (tray.Lamp() != LampState::Trouble) {
            tray.checkNowAction->trigger();
            return;
        }
        poll.stop();
        Wait(1500);  // for the daemon to show the trouble notification
        ok = ShootNotification(out);
        // The menu is shot even if the notification shot failed; ok stays false if either failed.
        ok = ShootTrayMenu(tray, out) && ok;
        w.Stop();
    });
    poll.start(50);
    w.StartAtOnce();
    (void)window_controls::RunUntilStopped(w);
    msgbox::SetResponder({});
    return ok;
}
