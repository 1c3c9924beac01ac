#pragma once

#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "core/watch/CheckInputs.h"
#include "core/watch/TrialResult.h"

class QThread;
namespace core {
class Watch;
}

// A 条件テスト of a watch in a thread of its own, as a check runs: the window
// goes on answering and shows the progress, posted to `receiver`'s thread,
// and then the result or why there is none. Destroying it stops the trial
// and waits for the thread; the watch must outlive it, and no check of the
// watch may run beside it.
class BackgroundTrial final {
public:
    using Progress = std::function<void(int number, int count)>;
    using Done = std::function<void(const core::TrialResult& result, std::exception_ptr error)>;

    BackgroundTrial(core::Watch& watch, core::CheckInputs inputs, QObject* receiver,
                    Progress progress, Done done);
    ~BackgroundTrial();
    BackgroundTrial(const BackgroundTrial&) = delete;
    BackgroundTrial& operator=(const BackgroundTrial&) = delete;

private:
    std::shared_ptr<core::CheckCancel> cancel_ = std::make_shared<core::CheckCancel>();
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<QThread> thread_;
};
