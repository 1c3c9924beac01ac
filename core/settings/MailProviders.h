#pragma once

#include <span>
#include <string_view>

#include "core/settings/ConnectionSecurity.h"
#include "core/settings/MailSettings.h"
#include "core/settings/OAuthProviders.h"

// The IMAP mailboxes of the providers the settings page offers: choosing one
// fills in its servers, ports, security and sign-in. The README says for
// each where to make the password it needs.
struct MailProvider {
    std::string_view name;  // as the page lists it (UTF-8)
    std::string_view imapHost;
    int imapPort;
    ConnectionSecurity imapSecurity;
    std::string_view smtpHost;
    int smtpPort;
    ConnectionSecurity smtpSecurity;
    // Password for an app-specific or IMAP-only password; otherwise the
    // OAuth2 provider the sign-in goes to.
    AuthMethod auth;
};

[[nodiscard]] std::span<const MailProvider> MailProviders();

// The settings with the provider's mailbox filled in: IMAP, its servers,
// SMTP authentication with the mailbox's login, and its sign-in.
void UseProvider(const MailProvider& provider, MailSettings& settings);
