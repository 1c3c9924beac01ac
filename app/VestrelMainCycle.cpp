// Monitoring: the loop, the check and its report, the countdown, the stop
// and the pause.

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "core/files/AtomicFile.h"
#include "core/settings/IntervalItems.h"
#include "platform/MessageBox.h"
#include "platform/PageControl.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

// Monitoring is driven by the event loop: this sets up the waiting state and
// asks for the first pass, which runs once the handler that started
// monitoring (a key, a click, the start option) has returned. A pass never
// runs inside the handler of the input that asked for it, so that input is
// never delivered a second time when the pass is over.
void TfrmVestrelMain::main_proc() {
    ShowStatus(QStringLiteral("待機中"), Qt::yellow);
    lblCountDown->clear();
    ShowCountdown(true);
    PageControl1->setCurrentWidget(TabSheet1);
    TabSheet2->setEnabled(false);
    b1->setEnabled(false);
    b2->setEnabled(false);
    b3->setEnabled(true);
    b4->setEnabled(false);
    lblCountDown->setText(QString::number(watch_.SecondsLeft()));
    Timer1->start();
    UpdateTray();
    QueuePass();
}

void TfrmVestrelMain::AskForPass() {
    Timer1->stop();
    QueuePass();
}

void TfrmVestrelMain::QueuePass() {
    watch_.AskForCheck();
    QTimer::singleShot(0, this, [this] { RunDuePass(); });
}

void TfrmVestrelMain::RunDuePass() {
    if (!watch_.Monitoring() || PassRunning() || !watch_.CheckAsked()) {
        return;
    }
    if (watch_.StopRequested()) {
        EndMonitoring();
        return;
    }
    Timer1->stop();
    ShowCountdown(false);
    PopStart();
}

// The check runs in a thread of its own; the window goes on answering, and
// PassFinished takes the report once the check is over.
void TfrmVestrelMain::PopStart() {
    if (PassRunning()) {
        return;
    }
    lastPassError_ = nullptr;
    check_ = std::make_unique<BackgroundCheck>(
        watch_, PassInputs(), this,
        [this](const core::CheckReport& report, std::exception_ptr error) {
            PassFinished(report, error);
        });
}

void TfrmVestrelMain::PassFinished(const core::CheckReport& report, std::exception_ptr error) {
    check_.reset();
    lastReport_ = report;
    if (!error) {
        try {
            SaveLogIfChanged();
        } catch (...) {
            error = std::current_exception();
        }
    } else {
        RunReportingErrors([this] { SaveLogIfChanged(); });
    }
    lastPassError_ = error;
    if (error) {
        // Only what another check cannot mend gets here (a data file that
        // cannot be written, a setting that cannot be used): monitoring ends
        // with the error, and the window takes the stopped state so that it
        // can be started again or closed.
        if (watch_.Monitoring()) {
            EndMonitoring();
        }
        RunReportingErrors([error] { std::rethrow_exception(error); });
        return;
    }
    PaintReport(report);
    if (watch_.Monitoring()) {
        WaitForNextPass();
    }
}

void TfrmVestrelMain::WaitForNextPass() {
    if (watch_.StopRequested()) {
        EndMonitoring();
        return;
    }
    watch_.RestartCountdown();
    lblCountDown->setText(QString::number(watch_.SecondsLeft()));
    ShowCountdown(true);
    Timer1->start();
    UpdateTray();
    StartIdle();
    // A check asked for while this one ran (the idle connection's news, 今すぐ
    // チェック) comes now.
    if (watch_.CheckAsked()) {
        CheckNow();
    }
}

// The idle connection's news arrives from its thread; the window acts on it
// between checks only.
void TfrmVestrelMain::StartIdle() {
    core::SnapshotNeeds needs(PassInputs(), std::make_shared<core::CheckCancel>());
    core::IdleWatch::Events events;
    events.newMail = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // During a check the mail may have come after the list was
                // read: the next check follows at once.
                watch_.AskForCheck();
                if (!PassRunning()) {
                    watch_.IdleNewMail();
                    CheckNow();
                }
            },
            Qt::QueuedConnection);
    };
    events.failed = [this](const std::string& reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { IdleFailed(reason); }, Qt::QueuedConnection);
    };
    watch_.StartIdle(needs, std::move(events));
}

void TfrmVestrelMain::IdleFailed(const std::string& reason) {
    if (!Timer1->isActive() || PassRunning()) {
        return;
    }
    const std::int32_t pause = watch_.IdleFailed(reason);
    if (watch_.SecondsLeft() > pause) {
        watch_.SetSecondsLeft(pause);
        lblCountDown->setText(QString::number(watch_.SecondsLeft()));
    }
    SaveLogIfChanged();
}

void TfrmVestrelMain::EndMonitoring() {
    watch_.End();
    ShowStoppedState();
}

void TfrmVestrelMain::PaintReport(const core::CheckReport& report) {
    if (report.signInNeeded) {
        AskToSignInAgain(*report.signInNeeded);
    }
    if (report.certificate) {
        pendingCertificate_ = report.certificate;
    }
    ShowHealth();
    AskAboutPendingCertificate();
}

void TfrmVestrelMain::Timer1Timer() {
    const bool due = watch_.CountDown();
    lblCountDown->setText(QString::number(watch_.SecondsLeft()));
    // Shown at once; the rest of the window has not changed, and painting
    // all of it every second would cost more than the whole waiting state.
    lblCountDown->repaint();
    if (due) {
        Timer1->stop();
        QueuePass();
    }
}

void TfrmVestrelMain::b3Click() {
    // During a pass the countdown is not running and must not start here.
    const bool counting = Timer1->isActive();
    Timer1->stop();
    const bool stop = msgbox::WarningQuestion(this, QStringLiteral("監視停止します."));
    if (counting) {
        Timer1->start();
    }
    if (stop) {
        Stop();
    }
}

void TfrmVestrelMain::Stop() {
    watch_.RequestStop();
    if (watch_.Monitoring() && !PassRunning()) {
        EndMonitoring();
    }
}

void TfrmVestrelMain::Delay(std::uint32_t ms) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (qint64 left = ms; left > 0; left = qint64(ms) - clock.elapsed()) {
        // The timer only wakes the wait at the end; its tick does nothing.
        wake.start(int(std::min<qint64>(left, INT_MAX)));
        while (wake.isActive()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
}

// Only while the countdown runs: during a pass, or when stopped, there is
// nothing to bring forward.
void TfrmVestrelMain::LookSoon() {
    constexpr std::int32_t kSecondsAfterWaking = 5;
    if (Timer1->isActive()) {
        StartIdle();  // the connection from before the sleep is gone
    }
    if (Timer1->isActive() && watch_.SecondsLeft() > kSecondsAfterWaking) {
        watch_.SetSecondsLeft(kSecondsAfterWaking);
        lblCountDown->setText(QString::number(watch_.SecondsLeft()));
        UpdateTray();
    }
}

int TfrmVestrelMain::IntervalMinutes() const {
    bool ok = false;
    const int minutes = cboInterval->currentText().toInt(&ok);
    return ok ? minutes : kDefaultIntervalMinutes;
}

void TfrmVestrelMain::ShowStatus(const QString& text, const QColor& colour) {
    lblStat->setText(text);
    QPalette palette = lblStat->palette();
    palette.setColor(QPalette::WindowText, colour);
    lblStat->setPalette(palette);
}

void TfrmVestrelMain::ShowCountdown(bool shown) {
    lblAto->setVisible(shown);
    lblCountDown->setVisible(shown);
    lblByo->setVisible(shown);
}

void TfrmVestrelMain::ShowStoppedState() {
    Timer1->stop();
    ShowStatus(QStringLiteral("停止中"), Qt::blue);
    ShowCountdown(false);
    TabSheet2->setEnabled(true);
    b1->setEnabled(true);
    b2->setEnabled(true);
    b4->setEnabled(true);
    b3->setEnabled(false);
    UpdateTray();
}

// The stop button stays enabled: a stop asked for during a pass ends it after
// the message under examination.
void TfrmVestrelMain::ShowProcessingState() {
    ShowStatus(QStringLiteral("処理中"), Qt::red);
    UpdateTray();
    repaint();
}

void TfrmVestrelMain::ShowWaitingAfterPass() {
    ShowStatus(QStringLiteral("待機中"), Qt::yellow);
    b3->setEnabled(true);
}
