#pragma once

#include <array>
#include <string>

#include "core/settings/ConnectionSecurity.h"
#include "core/settings/IntervalItems.h"
#include "core/settings/OAuthProviders.h"

// How the mailbox is read. The receiving server's fields (pop3Server,
// pop3Port, pop3Security, userId, password) serve both, under the keys an
// older file knows.
enum class MailProtocol { Pop3, Imap };

// What a notify condition does when it matches.
enum class NotifyBy { Mail, Desktop, Both };

// The values of the mail settings page, as Shift_JIS byte strings. The window
// holds them in its controls; this record carries them to and from the files.
struct MailSettings {
    std::string smtpServer;                         // eSMTP, key SMTP
    std::string pop3Server;                         // ePOP3, key POP3
    std::string userId;                             // eID, key ID
    std::string password;                           // ePassWord, in the password file
    std::string userName;                           // eName, key NAME
    std::string mailAddress;                        // eMail, key MAIL
    bool popBeforeSmtp = false;                     // chkPBS, key PBS
    std::array<std::string, 5> destinations;        // eSend1..eSend5, keys SEND1..SEND5
    int intervalMinutes = kDefaultIntervalMinutes;  // cboInterval, key INTERVAL

    // How the servers are reached. The defaults are those of a settings file
    // written before these keys existed.
    ConnectionSecurity pop3Security = ConnectionSecurity::None;  // key POP3SECURITY
    int pop3Port = 110;                                          // key POP3PORT
    bool useApop = false;                                        // key APOP
    ConnectionSecurity smtpSecurity = ConnectionSecurity::None;  // key SMTPSECURITY
    int smtpPort = 25;                                           // key SMTPPORT
    bool smtpAuth = false;                                       // key SMTPAUTH
    // The POP3 user name and password are used for SMTP authentication.
    bool smtpAuthSameAsPop3 = true;      // key SMTPAUTHSAME
    std::string smtpUserId;              // key SMTPID
    std::string smtpPassword;            // in the SMTP password file
    NotifyBy notifyBy = NotifyBy::Mail;  // key NOTIFYBY
    // Closing the window while monitoring hides it to the tray.
    bool closeToTray = false;  // key CLOSETOTRAY
    // A mail to the first destination when trouble has lasted an hour, and
    // another when it is over.
    bool healthMail = false;  // key HEALTHMAIL
    // How the login is made, and with OAuth2 the client registered with the
    // provider and, for a custom provider, its endpoints. The client secret
    // and the refresh token are kept with the passwords.
    AuthMethod authMethod = AuthMethod::Password;  // key AUTHMETHOD
    std::string oauthClientId;                     // key OAUTHCLIENTID
    std::string oauthClientSecret;                 // with the passwords
    OAuthEndpoints oauthCustom;                    // keys OAUTHAUTHURL, OAUTHTOKENURL, OAUTHSCOPES
    // Passwords and tokens in the desktop's keyring rather than in files.
    bool useKeyring = false;                     // key SECRETSTORE: KEYRING or FILE
    MailProtocol protocol = MailProtocol::Pop3;  // key PROTOCOL: POP3 or IMAP
    std::string folder = "INBOX";                // eFolder, key FOLDER, IMAP only

    bool operator==(const MailSettings&) const = default;
};
