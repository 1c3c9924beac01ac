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
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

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
    // The list of mailboxes is settings too: none is added, renamed or
    // removed while checks run on it.
    MailboxBar->setEnabled(false);
    bJokenTest->setEnabled(false);
    b1->setEnabled(false);
    b2->setEnabled(false);
    b3->setEnabled(true);
    b4->setEnabled(false);
    lblCountDown->setText(QString::number(First().watch.SecondsLeft()));
    // The countdown starts once the first checks are over.
    for (auto& mailbox : mailboxes_) {
        QueuePass(*mailbox);
    }
    UpdateTray();
}

void TfrmVestrelMain::AskForPass() {
    Timer1->stop();
    for (auto& mailbox : mailboxes_) {
        QueuePass(*mailbox);
    }
}

// The mailbox is looked up again when the check is due: it may have been
// removed meanwhile.
void TfrmVestrelMain::QueuePass(WatchedMailbox& mailbox) {
    mailbox.watch.AskForCheck();
    QTimer::singleShot(0, this, [this, id = mailbox.entry.id] { RunDuePass(id); });
}

void TfrmVestrelMain::RunDuePass(int mailboxId) {
    WatchedMailbox* mailbox = FindMailbox(mailboxId);
    if (mailbox == nullptr || !mailbox->watch.Monitoring() || mailbox->Checking() ||
        !mailbox->watch.CheckAsked()) {
        return;
    }
    if (mailbox->watch.StopRequested()) {
        EndMonitoring(*mailbox);
        return;
    }
    PopStart(*mailbox);
    ShowNextCheck();
}

void TfrmVestrelMain::ShowNextCheck() {
    std::optional<std::int32_t> next;
    for (const auto& mailbox : mailboxes_) {
        if (mailbox->Counting()) {
            next = std::min(next.value_or(INT32_MAX), mailbox->watch.SecondsLeft());
        }
    }
    ShowCountdown(next.has_value());
    if (!next) {
        Timer1->stop();
        return;
    }
    lblCountDown->setText(QString::number(*next));
    if (!Timer1->isActive()) {
        Timer1->start();
    }
}

void TfrmVestrelMain::EndMonitoring(WatchedMailbox& mailbox) {
    mailbox.watch.End();
    if (std::none_of(mailboxes_.begin(), mailboxes_.end(),
                     [](const auto& other) { return other->watch.Monitoring(); })) {
        ShowStoppedState();
    } else {
        ShowNextCheck();
        UpdateTray();
    }
}

// Every mailbox: one between checks at once, one in a check after it.
void TfrmVestrelMain::EndMonitoring() {
    for (auto& mailbox : mailboxes_) {
        mailbox->watch.RequestStop();
    }
    for (auto& mailbox : mailboxes_) {
        if (mailbox->watch.Monitoring() && !mailbox->Checking()) {
            EndMonitoring(*mailbox);
        }
    }
}

void TfrmVestrelMain::Timer1Timer() {
    std::vector<WatchedMailbox*> due;
    for (auto& mailbox : mailboxes_) {
        if (mailbox->Counting() && mailbox->watch.CountDown()) {
            due.push_back(mailbox.get());
        }
    }
    ShowNextCheck();
    // Shown at once; the rest of the window has not changed, and painting
    // all of it every second would cost more than the whole waiting state.
    lblCountDown->repaint();
    for (WatchedMailbox* mailbox : due) {
        QueuePass(*mailbox);
    }
    if (std::none_of(mailboxes_.begin(), mailboxes_.end(),
                     [](const auto& mailbox) { return mailbox->Counting(); })) {
        Timer1->stop();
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
    EndMonitoring();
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

// Only for a mailbox whose countdown runs: during its check, or when
// stopped, there is nothing to bring forward.
void TfrmVestrelMain::LookSoon() {
    constexpr std::int32_t kSecondsAfterWaking = 5;
    for (auto& mailbox : mailboxes_) {
        if (!mailbox->Waiting()) {
            continue;
        }
        StartIdle(*mailbox);  // the connection from before the sleep is gone
        if (mailbox->watch.SecondsLeft() > kSecondsAfterWaking) {
            mailbox->watch.SetSecondsLeft(kSecondsAfterWaking);
        }
    }
    ShowNextCheck();
    UpdateTray();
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
    MailboxBar->setEnabled(true);
    bJokenTest->setEnabled(!TrialRunning());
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

// Waiting once no other mailbox is in its check.
void TfrmVestrelMain::ShowWaitingAfterPass(const WatchedMailbox& mailbox) {
    if (std::any_of(mailboxes_.begin(), mailboxes_.end(), [&mailbox](const auto& other) {
            return other.get() != &mailbox && other->Checking();
        })) {
        return;
    }
    ShowStatus(QStringLiteral("待機中"), Qt::yellow);
    b3->setEnabled(true);
}
