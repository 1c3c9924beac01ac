/*
 * Counts passes that fail in a row and turns the count into a single TroubleBegan when it reaches
 * the threshold and a single TroubleEnded at the next pass that works; Reset clears everything.
 */
#include "core/watch/WatchHealth.h"

#include <algorithm>

// A threshold below 1 becomes 1, so then one failed pass alone begins trouble.
WatchHealth::WatchHealth(int troubleAfter) : troubleAfter_(std::max(1, troubleAfter)) {}

WatchHealth::Change WatchHealth::PassEnded(bool failed, std::time_t now) {
    if (!failed) {
        failedInARow_ = 0;
        if (inTrouble_) {
            inTrouble_ = false;
            return Change::TroubleEnded;
        }
        return Change::None;
    }
    if (failedInARow_ == 0) {
        failingSince_ = now;
    }
    // Counted up to the threshold only: a watch failing for weeks does not
    // overflow.
    failedInARow_ = std::min(failedInARow_ + 1, troubleAfter_);
    if (!inTrouble_ && failedInARow_ == troubleAfter_) {
        inTrouble_ = true;
        return Change::TroubleBegan;
    }
    return Change::None;
}

void WatchHealth::Reset() {
    failedInARow_ = 0;
    failingSince_ = 0;
    inTrouble_ = false;
}
