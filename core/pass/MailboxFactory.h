#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/pass/CheckPass.h"
#include "core/settings/MailSettings.h"
#include "mail/ConnectionOptions.h"
#include "mail/ImapClient.h"
#include "mail/TlsStream.h"

// How a check reaches its mailbox beyond the settings: the trust for the
// server's certificate, the access token of an OAuth2 login, and the
// connection's time-outs and idle callback.
struct MailboxAccess {
    mail::TlsOptions tls;
    std::optional<std::string> accessToken;
    mail::ConnectionOptions options;
    // No row deletes: an IMAP folder is opened read-only.
    bool readOnly = false;
    // What the mailbox tells the job log (Shift_JIS).
    std::function<void(const std::string&)> log;
};

// The mailbox a check talks to, as the settings name it: POP3 or IMAP. Each
// check gets a mailbox of its own: when an error ends the check, the
// connection closes with it, and the next check begins afresh.
// How an IMAP mailbox of these settings logs in, and its folder in UTF-8.
[[nodiscard]] mail::ImapSettings ImapSettingsFor(const MailSettings& settings,
                                                 MailboxAccess& access);
[[nodiscard]] std::string ImapFolderOf(const MailSettings& settings);

[[nodiscard]] std::unique_ptr<PassMailbox> MakeMailbox(const MailSettings& settings,
                                                       MailboxAccess access);
