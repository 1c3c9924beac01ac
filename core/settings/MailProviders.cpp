/*
 * Holds the fixed table of offered providers and copies a chosen entry into the mail settings. The
 * table is static, so the span from MailProviders and the string views inside each entry stay
 * valid for the whole run.
 */
#include "core/settings/MailProviders.h"

#include <array>
#include <string>

namespace {

constexpr auto kSsl = ConnectionSecurity::SslTls;
constexpr auto kStartTls = ConnectionSecurity::StartTls;

// Each as the provider's own help gives it (December 2026).
constexpr std::array<MailProvider, 6> kProviders{{
    {"Gmail", "imap.gmail.com", 993, kSsl, "smtp.gmail.com", 465, kSsl, AuthMethod::Google},
    {"Outlook / Microsoft 365", "outlook.office365.com", 993, kSsl, "smtp-mail.outlook.com", 587,
     kStartTls, AuthMethod::Microsoft},
    {"iCloud", "imap.mail.me.com", 993, kSsl, "smtp.mail.me.com", 587, kStartTls,
     AuthMethod::Password},
    {"ドコモメール", "imap.spmode.ne.jp", 993, kSsl, "smtp.spmode.ne.jp", 465, kSsl,
     AuthMethod::Password},
    {"SoftBank (i.softbank.jp)", "imap.softbank.jp", 993, kSsl, "smtp.softbank.jp", 465, kSsl,
     AuthMethod::Password},
    {"Yahoo! JAPAN", "imap.mail.yahoo.co.jp", 993, kSsl, "smtp.mail.yahoo.co.jp", 465, kSsl,
     AuthMethod::Password},
}};

}  // namespace

std::span<const MailProvider> MailProviders() {
    return kProviders;
}

// The pop3-named fields are the receiving server's fields for IMAP too, so the IMAP host, port and
// security go there. APOP is switched off because it is POP3 only. SMTP authentication reuses the
// mailbox login. The user id, password and folder are left as they were.
void UseProvider(const MailProvider& provider, MailSettings& settings) {
    settings.protocol = MailProtocol::Imap;
    settings.pop3Server = std::string(provider.imapHost);
    settings.pop3Port = provider.imapPort;
    settings.pop3Security = provider.imapSecurity;
    settings.useApop = false;
    settings.smtpServer = std::string(provider.smtpHost);
    settings.smtpPort = provider.smtpPort;
    settings.smtpSecurity = provider.smtpSecurity;
    settings.smtpAuth = true;
    settings.smtpAuthSameAsPop3 = true;
    settings.authMethod = provider.auth;
}
