#pragma once

#include <optional>
#include <string>

#include "core/settings/MailSettings.h"

// The settings a start is checked against, with what the settings record
// alone cannot tell.
struct StartSettings {
    // As typed (Shift_JIS); a port field that holds no port in 1 to 65535
    // gives 0.
    MailSettings mail;
    int conditionRows = 0;
    // Why the token endpoint may not be sent the tokens, or empty.
    std::string tokenEndpointRefusal;
    bool signedIn = false;
};

// The field a refusal names, for the window to give it the focus.
enum class StartField {
    Smtp,
    Pop3,
    Id,
    Password,
    Mail,
    Pop3Port,
    SmtpPort,
    SmtpId,
    SmtpPassword,
    OAuthSettings,
    SignIn,
    Destination,  // StartRefusal::destination says which
    Keyword,
};

struct StartRefusal {
    std::string message;  // UTF-8
    StartField field = StartField::Smtp;
    int destination = 0;  // 0 to 4, for StartField::Destination
};

// The checks before monitoring starts, in their order: the first that
// fails, or nothing when monitoring may start.
[[nodiscard]] std::optional<StartRefusal> CheckStart(const StartSettings& settings);

// True when `cp932` holds the ASCII character `c` as a character of its own
// (not as the second byte of a double-byte one).
[[nodiscard]] bool HoldsAscii(const std::string& cp932, char c);
