#pragma once

#include "core/watch/WatchPorts.h"

class TfrmVestrelMain;
struct WatchedMailbox;

// The window as the watch of one mailbox sees it: the job log, the status
// line and the desktop's notifications. A check runs in a thread of its own:
// what it tells from there is posted to the window's thread, in order.
class WindowWatchView final : public core::WatchView {
public:
    WindowWatchView(TfrmVestrelMain& window, const WatchedMailbox& mailbox)
        : w_(window), mailbox_(mailbox) {}
    void Log(const std::string& text) override;
    void ShowProcessing() override;
    void ShowWaiting() override;
    void NotifyDesktop(const std::string& title, const std::string& text) override;
    void TellError(const std::exception& error) override;

private:
    TfrmVestrelMain& w_;
    const WatchedMailbox& mailbox_;
};
