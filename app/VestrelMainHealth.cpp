// Health of the watch as the window shows it: checks that keep failing turn
// the status line red and the tray lamp to trouble.

#include <QCheckBox>
#include <QLabel>

#include "app/ControlPlacement.h"
#include "app/VestrelMain.h"

// The status line keeps the colour of the health while the trouble lasts,
// whatever line it shows.
void TfrmVestrelMain::ShowHealth() {
    bool trouble = false;
    for (auto& mailbox : mailboxes_) {
        mailbox->TakeHealth();
        trouble = trouble || mailbox->inTrouble;
    }
    QPalette palette = lblMsg->palette();
    palette.setColor(QPalette::WindowText, trouble ? QColor(Qt::red) : QColor(0x00, 0x80, 0x00));
    lblMsg->setPalette(palette);
    UpdateTray();
}
