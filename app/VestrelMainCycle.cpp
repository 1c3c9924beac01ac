// Monitoring: the start checks, the loop, the countdown, the stop and the pause.

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "app/PassInputGate.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "core/files/AtomicFile.h"
#include "core/settings/IntervalItems.h"
#include "platform/MessageBox.h"
#include "platform/PageControl.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

namespace {

// Handles the pending events, or waits for the next one when `wait` is set.
void HandleEvents(bool wait) {
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}

}  // namespace

bool TfrmVestrelMain::CheckStartSettings() {
    const auto refuse = [this](const QString& message, QWidget* page, QWidget* field) {
        msgbox::Error(this, message);
        PageControl1->setCurrentWidget(page);
        field->setFocus();
        return false;
    };
    const QString serverMessage = QStringLiteral("サーバー設定に不備があります.");
    for (QLineEdit* field :
         std::initializer_list<QLineEdit*>{eSMTP, ePOP3, eID, ePassWord, eMail}) {
        // With OAuth2 the token takes the password's place.
        if (field == ePassWord && CurrentAuthMethod() != AuthMethod::Password) {
            continue;
        }
        if (field->text().isEmpty()) {
            return refuse(serverMessage, TabSheet2, field);
        }
    }
    if (!eMail->text().contains(QLatin1Char('@'))) {
        return refuse(serverMessage, TabSheet2, eMail);
    }
    const auto refuseOnMailPage = [&](const QString& message, QWidget* field) {
        return refuse(message, TabSheet2, field);
    };
    if (!CheckConnectionSettings(refuseOnMailPage) || !CheckOAuthSettings(refuseOnMailPage)) {
        return false;
    }
    const auto destinations = DestinationFields();
    if (std::all_of(destinations.begin(), destinations.end(),
                    [](const QLineEdit* field) { return field->text().isEmpty(); })) {
        return refuse(QStringLiteral("通知/転送先アドレスを最低一つは登録してください."), TabSheet2,
                      eSend1);
    }
    for (QLineEdit* field : destinations) {
        if (!field->text().isEmpty() && !field->text().contains(QLatin1Char('@'))) {
            return refuse(QStringLiteral("通知/転送先アドレスが不正です."), TabSheet2, field);
        }
    }
    if (JokenCount == 0) {
        return refuse(QStringLiteral("条件が一件も指定されていません."), TabSheet1, eKeyword);
    }
    return true;
}

void TfrmVestrelMain::b1Click() {
    StartMonitoring(true);
}

void TfrmVestrelMain::StartAtOnce() {
    Run(&TfrmVestrelMain::StartWithoutQuestion);
}

void TfrmVestrelMain::StartWithoutQuestion() {
    StartMonitoring(false);
}

void TfrmVestrelMain::StartMonitoring(bool ask) {
    if (!CheckStartSettings()) {
        return;
    }
    // Every setting monitoring uses must survive the conversion to CP932;
    // TextOf refuses a field that would not, before anything starts.
    for (const QLineEdit* field : std::initializer_list<const QLineEdit*>{
             eSMTP, ePOP3, eID, ePassWord, eName, eMail, eSmtpID, eSmtpPassWord}) {
        (void)TextOf(field);
    }
    for (const QLineEdit* field : DestinationFields()) {
        (void)TextOf(field);
    }
    if (ask && !msgbox::InformationQuestion(this, QStringLiteral("監視開始します."))) {
        return;
    }
    IdPOP31.settings = Pop3SettingsFromFields();
    // A certificate the user refused is asked about again once they start
    // anew.
    refusedCertificates_.clear();
    signInAsked_ = false;
    loginDelayTold_.reset();
    Health.Reset();
    HealthMail.Reset();
    ShowHealth();
    main_proc();
}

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
    monitoring_ = true;
    StopFlag = false;
    RemainSec = IntervalMinutes() * 60;
    lblCountDown->setText(QString::number(RemainSec));
    Timer1->start();
    UpdateTray();
    AskForPass();
}

void TfrmVestrelMain::AskForPass() {
    CheckFlag = true;
    QTimer::singleShot(0, this, [this] { RunDuePass(); });
}

void TfrmVestrelMain::RunDuePass() {
    if (!monitoring_ || passRunning_ || !CheckFlag) {
        return;
    }
    if (StopFlag) {
        EndMonitoring();
        return;
    }
    Timer1->stop();
    ShowCountdown(false);
    passRunning_ = true;
    try {
        passFailed_ = false;
        RunPassAndSave();
        NoteHealth();
        AskAboutPendingCertificate();
    } catch (const std::exception& error) {
        // Only what another pass cannot mend gets here (a data file that
        // cannot be written): monitoring ends with the error, and the window
        // takes the stopped state so that it can be started again or closed.
        passRunning_ = false;
        EndMonitoring();
        ReportError(error);
        return;
    } catch (...) {
        passRunning_ = false;
        EndMonitoring();
        ReportError(std::runtime_error("不明なエラーが発生しました."));
        return;
    }
    passRunning_ = false;
    CheckFlag = false;
    // Input that came while the pass kept the event loop busy is dropped
    // here, as it is while the pass waits on the network: it was meant for
    // the window as it was before the pass.
    passInputGate_->HandleEventsWhileWaiting();
    if (StopFlag) {
        EndMonitoring();
        return;
    }
    RemainSec = SecondsToNextPass();
    lblCountDown->setText(QString::number(RemainSec));
    ShowCountdown(true);
    Timer1->start();
    UpdateTray();
}

void TfrmVestrelMain::EndMonitoring() {
    monitoring_ = false;
    CheckFlag = false;
    ShowStoppedState();
}

// Every fault of the network or the server is a failed pass: it is logged
// with its reason, counts towards trouble and is tried again by the next
// pass. What the pass handled before it failed is kept all the same. Only a
// data file that cannot be written (or a setting that cannot be stored)
// goes on and ends monitoring, since another pass would fail the same way.
void TfrmVestrelMain::RunPassAndSave() {
    try {
        PopStart();
    } catch (const mail::CertificateError& refused) {
        // Only a mail can get here with it (the login takes its own): the
        // message was not acted on and is tried again by the next pass, after
        // the user has been asked about the certificate.
        SaveAfterPass();
        NoteCertificateRefusal(refused, MailService::Smtp);
        ShowWaitingAfterPass();
        return;
    } catch (const SendFailure& failure) {
        SaveAfterPass();
        LogPassFailure(QStringLiteral("メール送信失敗"), failure);
        return;
    } catch (const core::FileError&) {
        RunReportingErrors([this] { SaveAfterPass(); });
        throw;
    } catch (const sjis::UnstorableText&) {
        RunReportingErrors([this] { SaveAfterPass(); });
        throw;
    } catch (const std::exception& error) {
        SaveAfterPass();
        LogPassFailure(QStringLiteral("POP3受信失敗"), error);
        return;
    }
    SaveAfterPass();
}

void TfrmVestrelMain::LogPassFailure(const QString& what, const std::exception& error) {
    const QString reason = sjis::ErrorText(error);
    MakeLog(LogBytes(what));
    MakeLog(LogBytes(QStringLiteral("理由:") + reason));
    NoteFailure(what + QStringLiteral(": ") + reason);
    ShowWaitingAfterPass();
}

void TfrmVestrelMain::Timer1Timer() {
    --RemainSec;
    lblCountDown->setText(QString::number(RemainSec));
    // Shown at once; the rest of the window has not changed, and painting
    // all of it every second would cost more than the whole waiting state.
    lblCountDown->repaint();
    if (RemainSec <= 0) {
        Timer1->stop();
        AskForPass();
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

// A pass under way ends after the message under examination and monitoring
// stops after it; between passes it stops at once.
void TfrmVestrelMain::Stop() {
    StopFlag = true;
    if (monitoring_ && !passRunning_) {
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
            HandleEvents(true);
        }
    }
}

// The interval, or longer when the server asked for more time between logins
// (LOGIN-DELAY); that is said once in the job log. A server cannot make the
// wait longer than a day.
std::int32_t TfrmVestrelMain::SecondsToNextPass() {
    constexpr long kLongestDelay = 24 * 60 * 60;
    const std::int32_t interval = IntervalMinutes() * 60;
    if (!LoginDelay || *LoginDelay <= interval) {
        return interval;
    }
    const auto delay = static_cast<std::int32_t>(std::min(*LoginDelay, kLongestDelay));
    if (loginDelayTold_ != delay) {
        loginDelayTold_ = delay;
        MakeLog(LogBytes(
            QStringLiteral("サーバーの指定 (LOGIN-DELAY) により、次のチェックまで%1秒待ちます")
                .arg(delay)));
    }
    return delay;
}

// Only while the countdown runs: during a pass, or when stopped, there is
// nothing to bring forward.
void TfrmVestrelMain::LookSoon() {
    constexpr std::int32_t kSecondsAfterWaking = 5;
    if (Timer1->isActive() && RemainSec > kSecondsAfterWaking) {
        RemainSec = kSecondsAfterWaking;
        lblCountDown->setText(QString::number(RemainSec));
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
