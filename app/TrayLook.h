#pragma once

#include <QString>

#include <string>

#include "app/WindowIcon.h"

// What the tray icon shows of the watch.
struct TrayState {
    bool monitoring = false;
    bool waiting = false;  // the countdown runs
    bool trouble = false;
    QString status;           // the status line
    std::string troubleText;  // UTF-8
    int secondsLeft = 0;
};

struct TrayLook {
    LampState lamp = LampState::Stopped;
    QString toolTip;
};

// The lamp, and a tooltip with the status, the trouble and the time of the
// next check.
[[nodiscard]] TrayLook TrayLookOf(const TrayState& state);
