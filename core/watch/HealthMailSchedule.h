#pragma once

#include <ctime>

#include "core/watch/WatchHealth.h"

// When the health mail goes out: once the trouble has lasted an hour, and
// once more when it is over, but only after the first one reached the user.
// A trouble mail that could not be sent (the trouble may be the mail server
// itself) is due again after the next failed pass.
class HealthMailSchedule {
public:
    static constexpr std::time_t kTroubleLasting = 60 * 60;

    enum class Due { None, Trouble, Recovery };

    // What is due after a pass ended at `now` with `change` to `health`.
    [[nodiscard]] Due PassEnded(const WatchHealth& health, WatchHealth::Change change,
                                std::time_t now);
    void TroubleMailSent() { troubleTold_ = true; }
    // Monitoring starts afresh.
    void Reset() { troubleTold_ = false; }

private:
    bool troubleTold_ = false;
};
