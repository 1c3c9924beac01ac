#pragma once

#include <QIcon>

// What the watch is doing, as the lamp of the program's icon shows it.
enum class LampState { Watching, Stopped, Checking, Trouble };

// The program's icon, drawn in code at 16 × 16 and 32 × 32: a sealed letter
// under a watching lamp. The window's lamp is lit green; the tray icon's
// shows the state.
[[nodiscard]] QIcon MakeWindowIcon(LampState lamp = LampState::Watching);
