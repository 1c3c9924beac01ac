#include "platform/KeyringJob.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace keyring {

namespace {

// Read while the job is alive: it deletes itself right after the signal.
JobOutcome OutcomeOf(QKeychain::Job& job) {
    JobOutcome outcome;
    switch (job.error()) {
        case QKeychain::NoError:
            outcome.ended = JobOutcome::Ended::Done;
            if (const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(&job)) {
                outcome.data = read->binaryData();
            }
            break;
        case QKeychain::EntryNotFound:
            outcome.ended = JobOutcome::Ended::NotFound;
            outcome.reason = job.errorString();
            break;
        default:
            outcome.ended = JobOutcome::Ended::Failed;
            outcome.reason = job.errorString();
            break;
    }
    return outcome;
}

}  // namespace

JobOutcome RunJob(QKeychain::Job* job, std::chrono::milliseconds timeout) {
    job->setAutoDelete(true);
    JobOutcome outcome;
    bool answered = false;
    QEventLoop loop;
    // The loop is the context: when it is gone, a late answer reaches
    // nothing of ours.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* finished) {
        outcome = OutcomeOf(*finished);
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!answered) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return outcome;
}

}  // namespace keyring
