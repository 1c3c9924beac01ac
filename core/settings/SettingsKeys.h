#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/settings/ConnectionSecurity.h"
#include "core/settings/IntervalItems.h"
#include "crypt/PasswordCipher.h"

// Every key of section ENV of the settings file, with the value the program
// uses when the key is absent. The mail settings keys are written back at
// every close, in this order (the order of a new file); the keys after them
// are only read. The defaults of the connection keys are those of a file
// written before they existed (plain POP3 on 110, plain SMTP on 25 without
// authentication), so that such a file keeps working as it did; a new
// installation starts from NewInstallationSettings (SettingsFile.h).
enum class SettingId : std::size_t {
    Smtp,
    Pop3,
    Id,
    Name,
    Mail,
    Pbs,
    Send1,
    Send2,
    Send3,
    Send4,
    Send5,
    Interval,
    Pop3Port,
    Pop3Security,
    Apop,
    SmtpPort,
    SmtpSecurity,
    SmtpAuth,
    SmtpAuthSame,
    SmtpId,
    NotifyBy,
    CloseToTray,
    HealthMail,
    AuthMethod,
    OAuthClientId,
    OAuthAuthorizationUrl,
    OAuthTokenUrl,
    OAuthScopes,
    SecretStore,
    Protocol,
    Folder,
    PasswordKey,
    PasswordIV,
    PublisherName,
    PublisherURL,
    TroublePasses,
    DeleteLimit,
};

struct SettingKey {
    SettingId id;
    std::string_view name;
    std::string_view defaultValue;
    bool savedAtClose = false;
};

inline constexpr std::string_view kSettingsSection = "ENV";

inline constexpr std::array<SettingKey, 37> kSettingKeys = {{
    {SettingId::Smtp, "SMTP", "", true},
    {SettingId::Pop3, "POP3", "", true},
    {SettingId::Id, "ID", "", true},
    {SettingId::Name, "NAME", "", true},
    {SettingId::Mail, "MAIL", "", true},
    {SettingId::Pbs, "PBS", "", true},
    {SettingId::Send1, "SEND1", "", true},
    {SettingId::Send2, "SEND2", "", true},
    {SettingId::Send3, "SEND3", "", true},
    {SettingId::Send4, "SEND4", "", true},
    {SettingId::Send5, "SEND5", "", true},
    {SettingId::Interval, "INTERVAL", kDefaultIntervalItem, true},
    {SettingId::Pop3Port, "POP3PORT", "110", true},
    {SettingId::Pop3Security, "POP3SECURITY", "NONE", true},
    {SettingId::Apop, "APOP", "", true},
    {SettingId::SmtpPort, "SMTPPORT", "25", true},
    {SettingId::SmtpSecurity, "SMTPSECURITY", "NONE", true},
    {SettingId::SmtpAuth, "SMTPAUTH", "", true},
    {SettingId::SmtpAuthSame, "SMTPAUTHSAME", "1", true},
    {SettingId::SmtpId, "SMTPID", "", true},
    {SettingId::NotifyBy, "NOTIFYBY", "MAIL", true},
    {SettingId::CloseToTray, "CLOSETOTRAY", "", true},
    {SettingId::HealthMail, "HEALTHMAIL", "", true},
    {SettingId::AuthMethod, "AUTHMETHOD", "PASSWORD", true},
    {SettingId::OAuthClientId, "OAUTHCLIENTID", "", true},
    {SettingId::OAuthAuthorizationUrl, "OAUTHAUTHURL", "", true},
    {SettingId::OAuthTokenUrl, "OAUTHTOKENURL", "", true},
    {SettingId::OAuthScopes, "OAUTHSCOPES", "", true},
    {SettingId::SecretStore, "SECRETSTORE", "FILE", true},
    // Written only once they differ from their defaults, so that a file of a
    // POP3 mailbox is saved as it always was.
    {SettingId::Protocol, "PROTOCOL", "POP3", true},
    {SettingId::Folder, "FOLDER", "INBOX", true},
    {SettingId::PasswordKey, "PasswordKey", cipher::kDefaultPasswordKey, false},
    {SettingId::PasswordIV, "PasswordIV", cipher::kDefaultPasswordIVText, false},
    {SettingId::PublisherName, "PublisherName", "Vestrel Project", false},
    {SettingId::PublisherURL, "PublisherURL", "https://vestrel.example.org/", false},
    {SettingId::TroublePasses, "TROUBLEPASSES", "3", false},
    {SettingId::DeleteLimit, "DELETELIMIT", "20", false},
}};

[[nodiscard]] constexpr const SettingKey& Setting(SettingId id) {
    return kSettingKeys[static_cast<std::size_t>(id)];
}

// The keys that hold for every mailbox, kept in ENV alone: the destinations,
// how notifications go, the tray, the health mail, where secrets are kept
// and the keys that are only read. Every other key belongs to one mailbox:
// the first mailbox's are in ENV, a further mailbox's in its own section.
[[nodiscard]] constexpr bool IsSharedSetting(SettingId id) {
    switch (id) {
        case SettingId::Send1:
        case SettingId::Send2:
        case SettingId::Send3:
        case SettingId::Send4:
        case SettingId::Send5:
        case SettingId::NotifyBy:
        case SettingId::CloseToTray:
        case SettingId::HealthMail:
        case SettingId::SecretStore:
        case SettingId::PasswordKey:
        case SettingId::PasswordIV:
        case SettingId::PublisherName:
        case SettingId::PublisherURL:
        case SettingId::TroublePasses:
        case SettingId::DeleteLimit:
            return true;
        default:
            return false;
    }
}

// The default of a numeric key as a number.
[[nodiscard]] constexpr int DefaultNumber(SettingId id) {
    int number = 0;
    for (char digit : Setting(id).defaultValue) {
        number = number * 10 + (digit - '0');
    }
    return number;
}

namespace settings_keys_detail {
constexpr bool TableIsInIdOrder() {
    for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
        if (static_cast<std::size_t>(kSettingKeys[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(TableIsInIdOrder(), "kSettingKeys must list the keys in SettingId order");
}  // namespace settings_keys_detail
