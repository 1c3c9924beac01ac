/*
 * Decides after each pass which health mail is due, using one flag that records whether a trouble
 * mail was sent.
 */
#include "core/watch/HealthMailSchedule.h"

#include <utility>

HealthMailSchedule::Due HealthMailSchedule::PassEnded(const WatchHealth& health,
                                                      WatchHealth::Change change, std::time_t now) {
    if (change == WatchHealth::Change::TroubleEnded) {
        // Clearing the flag makes recovery due only once.
        return std::exchange(troubleTold_, false) ? Due::Recovery : Due::None;
    }
    if (health.InTrouble() && !troubleTold_ && now - health.FailingSince() >= kTroubleLasting) {
        return Due::Trouble;
    }
    return Due::None;
}
