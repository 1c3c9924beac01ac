/*
 * Runs a watch's trial on a QThread of its own and carries each progress report and the final
 * result back to `receiver`'s thread as queued calls. The constructor starts the thread at once.
 * The destructor raises the stop flag, cancels the snapshot needs and joins the thread, so `watch`
 * and `receiver`, captured by reference and pointer, stay in use only while the object lives.
 */
#include "app/BackgroundTrial.h"

#include <QMetaObject>
#include <QThread>

#include "core/watch/Watch.h"

BackgroundTrial::BackgroundTrial(core::Watch& watch, core::CheckInputs inputs, QObject* receiver,
                                 Progress progress, Done done) {
    auto needs = std::make_shared<core::SnapshotNeeds>(std::move(inputs), cancel_);
    // `receiver` outlives the thread: the destructor waits for it.
    thread_.reset(QThread::create([&watch, needs, stop = stop_, receiver,
                                   progress = std::move(progress), done = std::move(done)] {
        core::TrialControl control;
        // The lambda holds its own copy of the shared flag, so this raw pointer stays valid for
        // the whole trial.
        control.stop = stop.get();
        // Runs on the trial's thread. Each report is copied into a queued call to the same
        // receiver as `done`, so all progress arrives before the result.
        control.progress = [receiver, progress](int number, int count) {
            QMetaObject::invokeMethod(
                receiver, [progress, number, count] { progress(number, count); },
                Qt::QueuedConnection);
        };
        core::TrialResult result;
        std::exception_ptr error;
        try {
            result = watch.RunTrial(*needs, control);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            receiver, [done, result, error] { done(result, error); }, Qt::QueuedConnection);
    }));
    thread_->start();
}

BackgroundTrial::~BackgroundTrial() {
    *stop_ = true;
    cancel_->Cancel();
    thread_->wait();
}
