#pragma once

#include "app/VestrelMain.h"
#include "core/settings/MailSettings.h"

// Changes the settings record the watch checks with, as if the settings page
// had been applied again with the change: for a server that comes back on
// another port, a password put right between checks.
template <typename Edit>
void EditMailbox(TfrmVestrelMain& window, const Edit& edit) {
    MailSettings mailbox = window.watch().Settings();
    edit(mailbox);
    window.watch().Apply(std::move(mailbox));
}
