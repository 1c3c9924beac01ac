#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>

#include "app/TrayIcon.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "platform/LogView.h"
#include "platform/PageControl.h"

// The window's controls with their classes, and what tests, benchmarks and
// the screenshots do with them. Only those include this.
namespace window_controls {

// Handles events until monitoring has ended, or stops it and gives false
// after `ms` milliseconds.
inline bool RunUntilStopped(TfrmVestrelMain& w, int ms = 60'000) {
    // An event loop of its own, so that the wait costs no processor time.
    QEventLoop loop;
    QTimer poll;
    const QDeadlineTimer deadline(ms);
    QDeadlineTimer grace;
    bool inTime = true;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!w.watch().Monitoring() || (!inTime && grace.hasExpired())) {
            loop.quit();
        } else if (inTime && deadline.hasExpired()) {
            inTime = false;
            grace.setRemainingTime(30'000);
            w.Stop();
        }
    });
    poll.start(20);
    if (w.watch().Monitoring()) {
        loop.exec();
    }
    return inTime;
}

// Plain POP3 and SMTP without authentication on these ports, as the
// scripted servers and the plain test servers speak.
inline void UsePlainConnections(TfrmVestrelMain& w, int pop3Port, int smtpPort = 25) {
    const int none = static_cast<int>(ConnectionSecurity::None);
    w.cboPop3Security->setCurrentIndex(none);
    w.ePop3Port->setText(QString::number(pop3Port));
    w.cboSmtpSecurity->setCurrentIndex(none);
    w.eSmtpPort->setText(QString::number(smtpPort));
    w.chkSmtpAuth->setChecked(false);
}

inline TrayIcon& Tray(TfrmVestrelMain& w) {
    return *w.findChild<TrayIcon*>();
}

}  // namespace window_controls
