#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/pass/ConditionLayout.h"
#include "core/watch/WatchPorts.h"

namespace core {

// A check that was called off because the program is closing. It ends the
// check like any fault of the network; nothing is acted on after it.
class CheckCancelled : public std::runtime_error {
public:
    CheckCancelled() : std::runtime_error("チェックを中止しました.") {}
};

// Lets the thread that started a check call it off: a pause ends at once,
// and a connection waiting on the network gives up at its next look.
class CheckCancel {
public:
    void Cancel();
    [[nodiscard]] bool Cancelled() const { return cancelled_; }
    // Waits `ms` milliseconds or until cancelled.
    void Sleep(std::uint32_t ms);

private:
    std::atomic<bool> cancelled_ = false;
    std::mutex mutex_;
    std::condition_variable woken_;
};

// What a check reads of the window, taken when the check starts so that the
// check can run in a thread of its own: the condition rows and the
// destinations (or the error reading them gave, thrown when the check asks
// for them). The settings page cannot change while monitoring, and the
// condition rows are read once per check as they were.
struct CheckInputs {
    // Row 1 of the check is rows[0], as the grid's first condition is its
    // row 1.
    using Row = std::array<std::string, kConditionColumns>;
    std::vector<Row> rows;
    std::vector<std::string> destinations;
    std::exception_ptr destinationError;
    // Asks the provider's token endpoint; runs in the check's thread.
    std::function<TokenGrant(const std::string& refreshToken)> renewAccessToken;
};

// The check's needs from a snapshot of its inputs.
class SnapshotNeeds final : public CheckNeeds {
public:
    SnapshotNeeds(CheckInputs inputs, std::shared_ptr<CheckCancel> cancel)
        : inputs_(std::move(inputs)), cancel_(std::move(cancel)) {}
    [[nodiscard]] int RowCount() const override { return int(inputs_.rows.size()); }
    [[nodiscard]] std::string Cell(int col, int row) const override;
    [[nodiscard]] std::vector<std::string> Destinations() override;
    void Pause(std::uint32_t ms) override;
    void WhileWaiting() override;
    [[nodiscard]] TokenGrant RenewAccessToken(const std::string& refreshToken) override;

private:
    CheckInputs inputs_;
    std::shared_ptr<CheckCancel> cancel_;
};

}  // namespace core
