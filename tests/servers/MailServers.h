#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/servers/OAuthServer.h"

namespace mailtest {

// One message the SMTP catcher received, with its envelope.
struct CaughtMail {
    std::string helo;                     // name given with EHLO/HELO
    std::string mailFrom;                 // MAIL FROM address, without < >
    std::vector<std::string> recipients;  // RCPT TO addresses the catcher accepted
    std::string data;                     // DATA as received, dot-stuffing removed
};

// The Dovecot POP3 and IMAP server and the SMTP catcher of the `mail_servers` fixture,
// as described by the file that VESTREL_MAIL_SERVERS_ENV names. Any POP3 user
// name logs in with `pop3Password`; give each test its own user
// (UniqueName) so that tests running at the same time never share a mailbox
// or a catcher mailbox. Every server listens on 127.0.0.1; the TLS ports
// show a certificate for localhost and 127.0.0.1 signed by the test
// authority in `testCaFile`, except `pop3sSelfSignedPort`.
class MailServers {
public:
    // Reads the file named by VESTREL_MAIL_SERVERS_ENV. Throws
    // std::runtime_error with a readable message when it is missing.
    [[nodiscard]] static MailServers FromEnvironment();
    [[nodiscard]] static MailServers FromFile(const std::filesystem::path& envFile);

    std::string pop3Host;
    int pop3Port = 0;          // plain; logins without TLS are allowed, STLS is offered
    int pop3StartTlsPort = 0;  // the port that offers STLS (the same Dovecot)
    int pop3sPort = 0;         // the same Dovecot, TLS from the first byte
    // The same Dovecot's IMAP: plain (logins without TLS allowed, STARTTLS
    // offered) and TLS from the first byte. Users log in as for POP3 and see
    // the same maildir as INBOX, beside a folder "Trash" marked \Trash.
    int imapPort = 0;
    int imapsPort = 0;
    // The same Dovecot behind TLS with a self-signed certificate whose SHA-256
    // is `selfSignedFingerprint` ("AA:BB:...", 32 pairs, upper case).
    int pop3sSelfSignedPort = 0;
    std::string selfSignedFingerprint;
    // The same Dovecot behind a plain proxy that writes down every line the
    // client sends (tests/servers/recording_proxy.py); read them with
    // RecordedCommands.
    int pop3RecordingPort = 0;
    std::filesystem::path recordedDir;
    std::filesystem::path testCaFile;  // PEM of the authority behind the other TLS ports
    std::string pop3Password;
    std::string smtpHost;
    int smtpPort = 0;   // plain; AUTH is offered without TLS
    int smtpsPort = 0;  // TLS from the first byte, AUTH offered
    // Plain greeting and STARTTLS; every mail command is refused with 530 and
    // AUTH is not offered until the client has switched to TLS.
    int smtpStartTlsPort = 0;
    // The one account every catcher port accepts with AUTH PLAIN or LOGIN;
    // a client that does not authenticate is served too.
    std::string smtpAuthUser;
    std::string smtpAuthPassword;
    std::filesystem::path maildirs;
    std::filesystem::path catchDir;
    std::filesystem::path refuseDir;
    // The OAuth2 authorization server (oauth_server.py). Dovecot signs a
    // user in with AUTH XOAUTH2 or OAUTHBEARER (every port) when the access
    // token is live and made out to that user name, and the catcher does the
    // same with AUTH XOAUTH2; passwords work as before. Get tokens from
    // OAuth() (a whole sign-in, or Issue), revoke them there.
    int oauthPort = 0;
    [[nodiscard]] OAuthServer OAuth() const { return OAuthServer(oauthPort); }

    // "<tag>-<pid>-<n>": unique across the processes of one test run.
    [[nodiscard]] static std::string UniqueName(std::string_view tag);

    // --- POP3 mailboxes (maildir; user U lives in maildirs/U/Maildir) ---
    // Puts `raw` (a whole message, CR LF lines) into the user's new/ folder,
    // as a delivery agent would.
    void Seed(const std::string& user, std::string_view raw) const;
    // Removes every message of the user's mailbox.
    void EmptyMailbox(const std::string& user) const;
    // The messages left in the mailbox (new/ and cur/), oldest first.
    [[nodiscard]] std::vector<std::string> MailboxMessages(const std::string& user) const;

    // --- POP3 commands seen by the recording proxy ---
    // Every line a client sent through pop3RecordingPort in the sessions of
    // `user`, in order, without line breaks: one line per command as sent,
    // "PASS ***" for PASS, "***" for the base64 of AUTH. Lines sent before
    // the login are there once the user is known. The proxy writes a
    // command down before passing it on, so once the client has the reply,
    // its command is here.
    [[nodiscard]] std::vector<std::string> RecordedCommands(const std::string& user) const;
    // Starts the user's record anew (a session still open goes on recording).
    void ForgetRecordedCommands(const std::string& user) const;

    // --- SMTP catcher ---
    // Every message caught for `address` (compared without letter case), in
    // the order received. The catcher stores a message before it answers the
    // final ".", so after a successful send it is already here.
    [[nodiscard]] std::vector<CaughtMail> Caught(const std::string& address) const;
    // Caught() once `count` messages are there, or what is there at the deadline.
    [[nodiscard]] std::vector<CaughtMail> WaitForCaught(
        const std::string& address, std::size_t count,
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // While refused, RCPT TO:<address> is answered
    // "550 5.1.1 <address>: Recipient address rejected", or with a 4xx
    // `code`: "<code> 4.2.1 <address>: Recipient address refused for now".
    void RefuseRecipient(const std::string& address, int code = 550) const;
    void AllowRecipient(const std::string& address) const;

private:
    [[nodiscard]] std::filesystem::path Maildir(const std::string& user) const;
};

// The recording proxy's file name for a user: every byte outside
// [A-Za-z0-9@._+-], and a leading '.', replaced by '_', then ".log".
[[nodiscard]] std::string RecordedFileName(std::string_view user);

// The catcher's folder name for an address: lower case, every byte outside
// [a-z0-9@._+-] replaced by '_'.
[[nodiscard]] std::string CatcherMailboxName(std::string_view address);

}  // namespace mailtest
