#pragma once

#include <QObject>

#include <exception>
#include <functional>
#include <memory>

#include "core/watch/CheckInputs.h"
#include "core/watch/CheckReport.h"

class QThread;
namespace core {
class Watch;
}

// One check of a watch, run in a thread of its own so that neither the
// window nor another mailbox waits for its server. The outcome is handed to
// `receiver`'s thread as a queued call, after everything the check told the
// window on its way (the watch's view posts to the same receiver, so the
// order holds). Destroying it calls the check off and waits for the thread:
// the watch and its view must outlive it.
class BackgroundCheck final {
public:
    // The report, or what the check threw (then the report is empty).
    using Done = std::function<void(const core::CheckReport& report, std::exception_ptr error)>;

    BackgroundCheck(core::Watch& watch, core::CheckInputs inputs, QObject* receiver, Done done);
    ~BackgroundCheck();
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;

private:
    std::shared_ptr<core::CheckCancel> cancel_ = std::make_shared<core::CheckCancel>();
    std::unique_ptr<QThread> thread_;
};
