#include "app/WatchAdapters.h"

#include <QMetaObject>
#include <QThread>

#include <stdexcept>

#include "app/TokenRefresh.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "platform/DesktopNotifier.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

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
    OnWindowThread(w_, [w = &w_] { w->ShowWaitingAfterPass(); });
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

// The condition rows as typed, and the destinations: when several fields hold
// a character CP932 lacks, the error names the first of them. The OAuth2
// client is the one on the page now.
core::CheckInputs TfrmVestrelMain::PassInputs() {
    core::CheckInputs inputs;
    for (int row = 1; row <= JokenCount; ++row) {
        core::CheckInputs::Row cells;
        for (int col = 0; col < kConditionColumns; ++col) {
            cells[std::size_t(col)] = sjis::FromUnicode(sgeJokenItiran->Cells(col, row), QString());
        }
        inputs.rows.push_back(std::move(cells));
    }
    try {
        for (const TCBEditEx* field : DestinationFields()) {
            inputs.destinations.push_back(TextOf(field));
        }
    } catch (...) {
        inputs.destinationError = std::current_exception();
    }
    inputs.renewAccessToken = [client = CurrentOAuthClient()](const std::string& refreshToken) {
        return ToTokenGrant(RefreshAccessToken(client, QString::fromStdString(refreshToken)));
    };
    return inputs;
}
