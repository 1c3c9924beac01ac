/*
 * Turns the mail settings and the access details of one check into a PassMailbox: an
 * ImapPassMailbox for IMAP, otherwise a POP3 mailbox that owns its client. The same host, port and
 * security fields serve both protocols. The TLS trust, token and connection options are moved out
 * of the MailboxAccess.
 */
#include "core/pass/MailboxFactory.h"

#include <utility>

#include "core/pass/ImapMailbox.h"
#include "core/pass/Pop3Mailbox.h"
#include "jtext/charset.h"
#include "mail/Pop3Client.h"

namespace {

// The POP3 mailbox with the client it owns.
class OwnPop3Mailbox final : public PassMailbox {
public:
    // mailbox_ is given client_, which is declared before it and so is already constructed; the
    // settings are filled in only after both exist.
    explicit OwnPop3Mailbox(mail::Pop3Settings settings) : mailbox_(client_) {
        client_.settings = std::move(settings);
    }

    void Connect() override { mailbox_.Connect(); }
    int CheckMessages() override { return mailbox_.CheckMessages(); }
    std::string Identity() const override { return mailbox_.Identity(); }
    std::optional<std::vector<MessageId>> UniqueIds() override { return mailbox_.UniqueIds(); }
    void Plan(const std::vector<int>& numbers, bool headersOnly) override {
        mailbox_.Plan(numbers, headersOnly);
    }
    std::optional<mail::Message> Retrieve(int number) override { return mailbox_.Retrieve(number); }
    std::optional<mail::Message> RetrieveHeaders(int number) override {
        return mailbox_.RetrieveHeaders(number);
    }
    std::optional<long> LoginDelaySeconds() const override { return mailbox_.LoginDelaySeconds(); }
    void Delete(int number) override { mailbox_.Delete(number); }
    void Disconnect() override { mailbox_.Disconnect(); }

private:
    mail::Pop3Client client_;
    Pop3Mailbox mailbox_;
};

mail::Pop3Settings Pop3SettingsOf(const MailSettings& settings, MailboxAccess access) {
    mail::Pop3Settings pop3;
    pop3.host = settings.pop3Server;
    pop3.port = settings.pop3Port;
    pop3.username = settings.userId;
    pop3.password = settings.password;
    // The stored security number is cast straight to the enum, so the settings must keep the
    // enum's numbering; the IMAP path below does the same.
    pop3.security = static_cast<mail::Pop3Security>(settings.pop3Security);
    pop3.useApop = settings.useApop;
    pop3.tls = std::move(access.tls);
    pop3.accessToken = std::move(access.accessToken);
    pop3.options = std::move(access.options);
    return pop3;
}

}  // namespace

mail::ImapSettings ImapSettingsFor(const MailSettings& settings, MailboxAccess& access) {
    mail::ImapSettings imap;
    imap.host = settings.pop3Server;
    imap.port = settings.pop3Port;
    imap.username = settings.userId;
    imap.password = settings.password;
    imap.security = static_cast<mail::ImapSecurity>(settings.pop3Security);
    imap.tls = std::move(access.tls);
    imap.accessToken = std::move(access.accessToken);
    imap.options = std::move(access.options);
    return imap;
}

// The server takes folder names in UTF-8; the settings hold Shift_JIS.
std::string ImapFolderOf(const MailSettings& settings) {
    // An empty conversion, as from an empty folder setting, falls back to INBOX.
    std::string folder = jtext::ConvertCharset(settings.folder, "CP932", "UTF-8", "?");
    return folder.empty() ? "INBOX" : folder;
}

std::unique_ptr<PassMailbox> MakeMailbox(const MailSettings& settings, MailboxAccess access) {
    if (settings.protocol == MailProtocol::Imap) {
        // ImapSettingsFor moves tls, accessToken and options out of access; readOnly and log are
        // read afterwards, and they were not moved.
        auto imap = ImapSettingsFor(settings, access);
        return std::make_unique<ImapPassMailbox>(std::move(imap), ImapFolderOf(settings),
                                                 access.readOnly, std::move(access.log));
    }
    // Any protocol other than Imap gets POP3.
    return std::make_unique<OwnPop3Mailbox>(Pop3SettingsOf(settings, std::move(access)));
}
