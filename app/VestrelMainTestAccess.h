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

#include <cstdint>
#include <string>
#include <vector>

#include "app/TrayIcon.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "platform/LogView.h"
#include "platform/PageControl.h"

// Test access to the window's private fields, with the classes of all its
// controls. Only tests and benchmarks include this.
struct VestrelMainTestAccess {
    static int& JokenCount(TfrmVestrelMain& w) { return w.JokenCount; }
    static bool StopFlag(TfrmVestrelMain& w) { return w.StopFlag; }
    static bool CheckFlag(TfrmVestrelMain& w) { return w.CheckFlag; }
    static bool Monitoring(TfrmVestrelMain& w) { return w.monitoring_; }
    // As the stop question answered Yes.
    static void Stop(TfrmVestrelMain& w) { w.Stop(); }
    // As the countdown running out.
    static void AskForPass(TfrmVestrelMain& w) {
        w.Timer1->stop();
        w.AskForPass();
    }
    // Handles events until monitoring has ended, or fails the test after
    // `ms` milliseconds and stops it.
    static bool RunUntilStopped(TfrmVestrelMain& w, int ms = 60'000) {
        // An event loop of its own, so that the wait costs no processor time.
        QEventLoop loop;
        QTimer poll;
        const QDeadlineTimer deadline(ms);
        QDeadlineTimer grace;
        bool inTime = true;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!w.monitoring_ || (!inTime && grace.hasExpired())) {
                loop.quit();
            } else if (inTime && deadline.hasExpired()) {
                inTime = false;
                grace.setRemainingTime(30'000);
                w.Stop();
            }
        });
        poll.start(20);
        if (w.monitoring_) {
            loop.exec();
        }
        return inTime;
    }
    static std::int32_t& RemainSec(TfrmVestrelMain& w) { return w.RemainSec; }
    static std::vector<std::string>& BodyList(TfrmVestrelMain& w) { return w.BodyList; }
    static auto& SendList(TfrmVestrelMain& w) { return w.SendList; }
    static void SaveAfterPass(TfrmVestrelMain& w) { w.SaveAfterPass(); }
    // Plain POP3 and SMTP without authentication on these ports, as the
    // scripted servers and the plain test servers speak.
    static void UsePlainConnections(TfrmVestrelMain& w, int pop3Port, int smtpPort = 25) {
        const int none = static_cast<int>(ConnectionSecurity::None);
        w.cboPop3Security->setCurrentIndex(none);
        w.ePop3Port->setText(QString::number(pop3Port));
        w.cboSmtpSecurity->setCurrentIndex(none);
        w.eSmtpPort->setText(QString::number(smtpPort));
        w.chkSmtpAuth->setChecked(false);
    }
    static TrayIcon& Tray(TfrmVestrelMain& w) { return *w.tray_; }
    // As on a desktop that shows the tray icon.
    static void AssumeTray(TfrmVestrelMain& w) { w.trayAssumed_ = true; }
    static std::function<std::time_t()>& Clock(TfrmVestrelMain& w) { return w.clock_; }
    static OAuthClient& OAuthClientOf(TfrmVestrelMain& w) { return w.oauthClient_; }
    static OAuthTokens& Tokens(TfrmVestrelMain& w) { return w.Tokens; }
    // The test plays the browser of a sign-in.
    static std::function<void(const QUrl&)>& OpenBrowser(TfrmVestrelMain& w) {
        return w.openBrowser_;
    }
};
