#pragma once

#include <QDir>

class TfrmVestrelMain;

// Shots of the window's life on a desktop with a tray and a notification
// daemon: the tray menu while monitoring is in trouble, and the trouble
// notification. The window monitors a POP3 port where nothing listens, so
// every pass fails.
[[nodiscard]] bool TakeDesktopShots(TfrmVestrelMain& w, const QDir& out);
