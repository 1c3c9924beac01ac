// The check pass and the mails it sends.

#include "app/VestrelMain.h"

void TfrmVestrelMain::PopStart() {
    ShowProcessingState();
    ShowWaitingAfterPass();
}

void TfrmVestrelMain::Tuuchi(const std::string& /*subject*/, const std::string& /*sender*/,
                             const std::string& /*keyword*/, const std::string& /*dateStamp*/) {}

void TfrmVestrelMain::Tensou(const std::string& /*subject*/, const std::string& /*sender*/) {}
