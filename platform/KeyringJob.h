#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace QKeychain {
class Job;
}

namespace keyring {

// How a QtKeychain request ended.
struct JobOutcome {
    enum class Ended { Done, NotFound, Failed, TimedOut };
    Ended ended = Ended::TimedOut;
    QString reason;   // the keyring's words when it failed or found nothing
    QByteArray data;  // what a read request found
};

// Starts `job` and waits for it, at most `timeout`, in a local event loop.
// The job deletes itself once it has finished, also when that is after the
// time-out: the keyring still holds a pointer to it until it answers.
[[nodiscard]] JobOutcome RunJob(QKeychain::Job* job, std::chrono::milliseconds timeout);

}  // namespace keyring
