#include "app/WatchAdapters.h"

#include "app/PassInputGate.h"
#include "app/TokenRefresh.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "platform/DesktopNotifier.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

void WindowWatchView::Log(const std::string& text) {
    w_.MakeLog(text);
}

void WindowWatchView::ShowProcessing() {
    w_.ShowProcessingState();
}

void WindowWatchView::ShowWaiting() {
    w_.ShowWaitingAfterPass();
}

void WindowWatchView::NotifyDesktop(const std::string& title, const std::string& text) {
    desktop::Notify(QString::fromStdString(title), QString::fromStdString(text));
}

void WindowWatchView::TellError(const std::exception& error) {
    ReportError(error);
}

int WindowCheckNeeds::RowCount() const {
    return w_.JokenCount;
}

std::string WindowCheckNeeds::Cell(int col, int row) const {
    return sjis::FromUnicode(w_.sgeJokenItiran->Cells(col, row), QString());
}

// Read afresh for every mail. When several fields hold a character CP932
// lacks, the error names the first of them.
std::vector<std::string> WindowCheckNeeds::Destinations() {
    std::vector<std::string> destinations;
    for (const TCBEditEx* field : w_.DestinationFields()) {
        destinations.push_back(w_.TextOf(field));
    }
    return destinations;
}

void WindowCheckNeeds::Pause(std::uint32_t ms) {
    w_.Delay(ms);
}

void WindowCheckNeeds::WhileWaiting() {
    w_.passInputGate_->HandleEventsWhileWaiting();
}

core::TokenGrant WindowCheckNeeds::RenewAccessToken(const std::string& refreshToken) {
    return ToTokenGrant(
        RefreshAccessToken(w_.CurrentOAuthClient(), QString::fromStdString(refreshToken)));
}
