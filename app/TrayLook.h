#pragma once

#include <QString>

#include <string>
#include <vector>

#include "app/WindowIcon.h"

// One mailbox's line of the tooltip, when there are several.
struct TrayMailbox {
    QString name;
    bool monitoring = false;
    bool waiting = false;
    bool trouble = false;
    std::string troubleText;  // UTF-8
    int secondsLeft = 0;
};

// What the tray icon shows of the watches.
struct TrayState {
    bool monitoring = false;
    bool waiting = false;  // the countdown runs
    bool trouble = false;
    QString status;           // the status line
    std::string troubleText;  // UTF-8
    int secondsLeft = 0;
    // With several mailboxes, each with its state and next check; the lamp
    // shows the worst of them.
    std::vector<TrayMailbox> mailboxes;
};

struct TrayLook {
    LampState lamp = LampState::Stopped;
    QString toolTip;
};

// The lamp, and a tooltip with the status, the trouble and the time of the
// next check.
[[nodiscard]] TrayLook TrayLookOf(const TrayState& state);
