#pragma once

#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/pass/PassMessage.h"

namespace core {

// What a 条件テスト found: what a check with the rows tried would do with
// every message of the mailbox, had it acted.
struct TrialResult {
    // Every message read, newest first (by the Date header's time, then by
    // the server's order).
    std::vector<PassMessage> messages;
    // How many messages would be notified, forwarded, deleted.
    int notify = 0;
    int forward = 0;
    int deletions = 0;
    // So many deletions that a check would hold them back and ask first.
    bool deletionsHeldBack = false;
    // The trial was stopped before the last message.
    bool stopped = false;
};

// How the caller follows and stops a trial. Both are used in the trial's
// thread.
struct TrialControl {
    // Message `number` of the `count` on the server is done.
    std::function<void(int number, int count)> progress;
    // Once true, the trial ends after the message it is reading and gives
    // what it found so far.
    const std::atomic<bool>* stop = nullptr;
};

// A trial that could not get through (login, network, server): what() says
// why, in Japanese, for the user.
class TrialFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace core
