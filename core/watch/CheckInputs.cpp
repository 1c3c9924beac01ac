// A check's inputs taken at its start, for a check in a thread of its own.

#include "core/watch/CheckInputs.h"

#include <chrono>

namespace core {

void CheckCancel::Cancel() {
    {
        const std::lock_guard lock(mutex_);
        // The flag is set under the mutex so that a Sleep between testing the flag and starting to
        // wait cannot miss the notification.
        cancelled_ = true;
    }
    woken_.notify_all();
}

void CheckCancel::Sleep(std::uint32_t ms) {
    std::unique_lock lock(mutex_);
    woken_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled_.load(); });
}

std::string SnapshotNeeds::Cell(int col, int row) const {
    // Rows are counted from 1; any cell outside the grid reads as empty.
    if (row < 1 || row > RowCount() || col < 0 || col >= kConditionColumns) {
        return {};
    }
    return inputs_.rows[std::size_t(row - 1)][std::size_t(col)];
}

std::vector<std::string> SnapshotNeeds::Destinations() {
    if (inputs_.destinationError) {
        // Every call rethrows the error captured when the inputs were taken.
        std::rethrow_exception(inputs_.destinationError);
    }
    return inputs_.destinations;
}

void SnapshotNeeds::Pause(std::uint32_t ms) {
    cancel_->Sleep(ms);
    // Throws CheckCancelled when the sleep ended because of a cancellation.
    WhileWaiting();
}

void SnapshotNeeds::WhileWaiting() {
    if (cancel_->Cancelled()) {
        throw CheckCancelled();
    }
}

TokenGrant SnapshotNeeds::RenewAccessToken(const std::string& refreshToken) {
    // Cancellation is tested before the token endpoint is asked.
    WhileWaiting();
    if (!inputs_.renewAccessToken) {
        throw TokenUnavailable("アクセストークンを更新できません.");
    }
    return inputs_.renewAccessToken(refreshToken);
}

}  // namespace core
