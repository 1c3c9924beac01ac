#pragma once

#include "core/watch/WatchPorts.h"

class TfrmVestrelMain;

// The window as its watch sees it: the job log, the status line and the
// desktop's notifications.
class WindowWatchView final : public core::WatchView {
public:
    explicit WindowWatchView(TfrmVestrelMain& window) : w_(window) {}
    void Log(const std::string& text) override;
    void ShowProcessing() override;
    void ShowWaiting() override;
    void NotifyDesktop(const std::string& title, const std::string& text) override;
    void TellError(const std::exception& error) override;

private:
    TfrmVestrelMain& w_;
};

// What a check reads of the window's controls while it runs, how it waits
// with the window's events going on, and the token endpoint it asks.
class WindowCheckNeeds final : public core::CheckNeeds {
public:
    explicit WindowCheckNeeds(TfrmVestrelMain& window) : w_(window) {}
    [[nodiscard]] int RowCount() const override;
    [[nodiscard]] std::string Cell(int col, int row) const override;
    [[nodiscard]] std::vector<std::string> Destinations() override;
    void Pause(std::uint32_t ms) override;
    void WhileWaiting() override;
    [[nodiscard]] core::TokenGrant RenewAccessToken(const std::string& refreshToken) override;

private:
    TfrmVestrelMain& w_;
};
