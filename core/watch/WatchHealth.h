#pragma once

#include <ctime>

// Whether the watch works: how many passes in a row failed (their login, or
// a mail they could not send), and since when. Trouble begins with the pass
// that makes `troubleAfter` failures in a row and ends with the next pass
// that works; each is reported once, not at every pass.
class WatchHealth {
public:
    static constexpr int kDefaultTroubleAfter = 3;

    enum class Change { None, TroubleBegan, TroubleEnded };

    explicit WatchHealth(int troubleAfter = kDefaultTroubleAfter);

    // A pass ended at `now`; `failed` when it did not get its work done.
    Change PassEnded(bool failed, std::time_t now);
    // Monitoring starts afresh: no trouble, nothing failed.
    void Reset();

    [[nodiscard]] bool InTrouble() const { return inTrouble_; }
    // The end of the first failed pass of the current run of failures.
    [[nodiscard]] std::time_t FailingSince() const { return failingSince_; }
    [[nodiscard]] int FailedInARow() const { return failedInARow_; }
    [[nodiscard]] int TroubleAfter() const { return troubleAfter_; }

private:
    int troubleAfter_;
    int failedInARow_ = 0;
    std::time_t failingSince_ = 0;
    bool inTrouble_ = false;
};
