// The tray icon: its lamp and tooltip follow the watch, its menu gives the
// buttons' commands under the buttons' rules, and closing the window while
// monitoring can hide it there.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/TrayIcon.h"
#include "app/TrayLook.h"
#include "app/VestrelMain.h"

void TfrmVestrelMain::BuildTray() {
    tray_ = new TrayIcon(this);
    // Queued: a command may open a box or run the monitoring loop, and the
    // menu must have finished with the click before that.
    const auto command = [this](QAction* action, void (TfrmVestrelMain::*handler)()) {
        connect(
            action, &QAction::triggered, this, [this, handler] { (this->*handler)(); },
            Qt::QueuedConnection);
    };
    command(tray_->showAction, &TfrmVestrelMain::ShowFromTray);
    command(tray_->startAction, &TfrmVestrelMain::StartFromTray);
    command(tray_->stopAction, &TfrmVestrelMain::StopFromTray);
    command(tray_->checkNowAction, &TfrmVestrelMain::CheckNow);
    command(tray_->quitAction, &TfrmVestrelMain::QuitFromTray);
    tray_->clicked = [this] { ShowFromTray(); };
    UpdateTray();
}

void TfrmVestrelMain::ShowFromTray() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

// The start question and the start checks' boxes belong with the window.
void TfrmVestrelMain::StartFromTray() {
    if (b1->isEnabled()) {
        ShowFromTray();
        b1->click();
    }
}

void TfrmVestrelMain::StopFromTray() {
    if (b3->isEnabled()) {
        b3->click();
    }
}

// Refused while monitoring, as F12 is.
void TfrmVestrelMain::QuitFromTray() {
    if (b4->isEnabled()) {
        b4->click();
    }
}

// Every mailbox whose countdown runs: a check under way is not started twice.
void TfrmVestrelMain::CheckNow() {
    for (auto& mailbox : mailboxes_) {
        CheckNow(*mailbox);
    }
    ShowNextCheck();
}

bool TfrmVestrelMain::HideToTray() {
    if (!chkCloseToTray->isChecked() || !(tray_->Available() || trayAssumed)) {
        return false;
    }
    hide();
    if (!toldHiddenInTray_) {
        toldHiddenInTray_ = true;
        tray_->Tell(QStringLiteral("オルベリン"),
                    QStringLiteral("監視を続けています. トレイのアイコンから表示できます."));
    }
    return true;
}

void TfrmVestrelMain::UpdateTray() {
    if (tray_ == nullptr) {
        return;
    }
    tray_->startAction->setEnabled(b1->isEnabled());
    tray_->stopAction->setEnabled(b3->isEnabled());
    tray_->checkNowAction->setEnabled(Timer1->isActive());
    tray_->quitAction->setEnabled(b4->isEnabled());

    TrayState state;
    state.monitoring = !b1->isEnabled();
    state.waiting = Timer1->isActive();
    state.status = lblStat->text();
    for (auto& mailbox : mailboxes_) {
        mailbox->TakeHealth();
        state.trouble = state.trouble || (mailbox->watch.Monitoring() && mailbox->inTrouble);
        state.mailboxes.push_back({ListedName(mailbox->entry), mailbox->watch.Monitoring(),
                                   mailbox->Counting(), mailbox->inTrouble, mailbox->troubleText,
                                   mailbox->watch.SecondsLeft()});
    }
    state.troubleText = First().troubleText;
    state.secondsLeft = First().watch.SecondsLeft();
    const TrayLook look = TrayLookOf(state);
    tray_->Show(look.lamp, look.toolTip);
}
