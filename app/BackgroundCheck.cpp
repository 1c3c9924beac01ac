#include "app/BackgroundCheck.h"

#include <QMetaObject>
#include <QThread>

#include "core/watch/Watch.h"

BackgroundCheck::BackgroundCheck(core::Watch& watch, core::CheckInputs inputs, QObject* receiver,
                                 Done done) {
    auto needs = std::make_shared<core::SnapshotNeeds>(std::move(inputs), cancel_);
    // The thread is a QThread, not a bare one: renewing an OAuth2 token
    // waits for a network reply with an event loop of its own there.
    // `receiver` outlives the thread: the destructor waits for it.
    thread_.reset(QThread::create([&watch, needs, receiver, done = std::move(done)] {
        core::CheckReport report;
        std::exception_ptr error;
        try {
            report = watch.RunCheck(*needs);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            receiver, [done, report, error] { done(report, error); }, Qt::QueuedConnection);
    }));
    thread_->start();
}

BackgroundCheck::~BackgroundCheck() {
    cancel_->Cancel();
    thread_->wait();
}
