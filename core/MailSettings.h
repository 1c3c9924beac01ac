#pragma once

#include <array>
#include <string>

#include "core/IntervalItems.h"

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

    bool operator==(const MailSettings&) const = default;
};
