#include "app/WatchAdapters.h"

#include <QMetaObject>
#include <QThread>

#include <stdexcept>

#include "app/VestrelMain.h"
#include "platform/DesktopNotifier.h"
#include "platform/ReportingApplication.h"

namespace {

// Runs `call` on the window's thread: at once when already there, otherwise
// queued behind what the same thread posted before.
template <typename Call>
void OnWindowThread(TfrmVestrelMain& window, Call call) {
    if (QThread::currentThread() == window.thread()) {
        call();
    } else {
        QMetaObject::invokeMethod(&window, std::move(call), Qt::QueuedConnection);
    }
}

}  // namespace

void WindowWatchView::Log(const std::string& text) {
    OnWindowThread(w_, [w = &w_, text] { w->MakeLog(text); });
}

void WindowWatchView::ShowProcessing() {
    OnWindowThread(w_, [w = &w_] { w->ShowProcessingState(); });
}

void WindowWatchView::ShowWaiting() {
    OnWindowThread(w_, [w = &w_, m = &mailbox_] { w->ShowWaitingAfterPass(*m); });
}

void WindowWatchView::NotifyDesktop(const std::string& title, const std::string& text) {
    OnWindowThread(w_, [title, text] {
        desktop::Notify(QString::fromStdString(title), QString::fromStdString(text));
    });
}

// The error is told by its words: the exception itself stays in its thread.
void WindowWatchView::TellError(const std::exception& error) {
    OnWindowThread(
        w_, [message = std::string(error.what())] { ReportError(std::runtime_error(message)); });
}
