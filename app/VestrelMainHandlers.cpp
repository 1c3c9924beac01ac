// What the controls do: the buttons and the timer run their handlers, the
// mail settings page's boxes act as they are clicked.

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "app/VestrelMain.h"

void TfrmVestrelMain::ConnectHandlers() {
    const auto bind = [this](QPushButton* button, void (TfrmVestrelMain::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { Run(handler); });
    };
    bind(b1, &TfrmVestrelMain::b1Click);
    bind(b2, &TfrmVestrelMain::b2Click);
    bind(b3, &TfrmVestrelMain::b3Click);
    bind(b4, &TfrmVestrelMain::b4Click);
    bind(bJokenAdd, &TfrmVestrelMain::bJokenAddClick);
    bind(bJokenDel, &TfrmVestrelMain::bJokenDelClick);
    bind(bJokenTest, &TfrmVestrelMain::bJokenTestClick);
    bind(bLogClear, &TfrmVestrelMain::bLogClearClick);
    connect(Timer1, &QTimer::timeout, this, [this] { Run(&TfrmVestrelMain::Timer1Timer); });
    SetUpConditionGrid();
    ConnectMailboxBar();
    ConnectConnectionGroups();
    ConnectAutostartBox();
    OpenSecretVault();
    ConnectAuthControls();
}
