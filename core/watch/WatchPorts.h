#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/secrets/TokenState.h"

namespace core {

// What a watch tells the window that shows it. Texts for the job log are
// Shift_JIS; the desktop's texts are UTF-8.
class WatchView {
public:
    virtual ~WatchView() = default;
    virtual void Log(const std::string& text) = 0;
    // "処理中", painted at once; and back to "待機中" with the stop button enabled.
    virtual void ShowProcessing() = 0;
    virtual void ShowWaiting() = 0;
    virtual void NotifyDesktop(const std::string& title, const std::string& text) = 0;
    // A failure the user must see at once, beside the one that ends
    // monitoring (a file that could not be saved on the way out).
    virtual void TellError(const std::exception& error) = 0;
};

// What one check needs from outside while it runs: the condition rows as
// they are typed, the destinations read afresh for every mail, how to wait,
// and a fresh access token from the provider.
class CheckNeeds {
public:
    virtual ~CheckNeeds() = default;
    // The rows of the condition list; a cell past the end reads as empty.
    [[nodiscard]] virtual int RowCount() const = 0;
    [[nodiscard]] virtual std::string Cell(int col, int row) const = 0;
    // The five destination fields in order, Shift_JIS, untrimmed. Throws
    // SettingError for a field that cannot be stored.
    [[nodiscard]] virtual std::vector<std::string> Destinations() = 0;
    // Waits `ms` milliseconds with the window's events going on.
    virtual void Pause(std::uint32_t ms) = 0;
    // Called while a connection waits on the network.
    virtual void WhileWaiting() = 0;
    // Asks the provider's token endpoint; throws SignInNeeded or
    // TokenUnavailable.
    [[nodiscard]] virtual TokenGrant RenewAccessToken(const std::string& refreshToken) = 0;
};

}  // namespace core
