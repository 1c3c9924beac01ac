/*
 * Maps each AuthMethod to the text the settings file keeps for it and back again, and supplies the
 * fixed endpoints and mail servers of the two built-in providers. Both conversions walk the same
 * table, so a method added to the enum needs a row there before it can be written and read under
 * its own name.
 */
#include "core/settings/OAuthProviders.h"

#include <array>
#include <utility>

#include "jtext/ascii.h"

namespace {

// One row per AuthMethod, with the texts in upper case; AuthMethodText writes them as they stand.
constexpr std::array<std::pair<AuthMethod, std::string_view>, 4> kMethodTexts = {{
    {AuthMethod::Password, "PASSWORD"},
    {AuthMethod::Microsoft, "MICROSOFT"},
    {AuthMethod::Google, "GOOGLE"},
    {AuthMethod::Custom, "CUSTOM"},
}};

}  // namespace

// A method with no row in the table is written as "PASSWORD", so the file is not left with an
// empty value.
std::string_view AuthMethodText(AuthMethod method) {
    for (const auto& [candidate, text] : kMethodTexts) {
        if (candidate == method) {
            return text;
        }
    }
    return "PASSWORD";
}

std::optional<AuthMethod> ParseAuthMethod(std::string_view text) {
    // Both sides are lowered before the comparison, so "google", "Google" and "GOOGLE" all give
    // AuthMethod::Google.
    const std::string lower = jtext::AsciiLower(text);
    for (const auto& [method, name] : kMethodTexts) {
        if (lower == jtext::AsciiLower(name)) {
            return method;
        }
    }
    return std::nullopt;
}

// Each call builds a fresh preset from literals. The string_view members point at literals, so the
// preset can outlive the call. An empty clientId leaves the client id to the user's own setting.
std::optional<OAuthPreset> PresetFor(AuthMethod method) {
    switch (method) {
        case AuthMethod::Microsoft:
            // Outlook.com and Microsoft 365 alike; offline_access brings the
            // refresh token.
            return OAuthPreset{{"https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
                                "https://login.microsoftonline.com/common/oauth2/v2.0/token",
                                "https://outlook.office.com/POP.AccessAsUser.All "
                                "https://outlook.office.com/IMAP.AccessAsUser.All "
                                "https://outlook.office.com/SMTP.Send offline_access"},
                               {"outlook.office365.com", 995, ConnectionSecurity::SslTls,
                                "smtp.office365.com", 587, ConnectionSecurity::StartTls},
                               "",
                               ""};
        case AuthMethod::Google:
            return OAuthPreset{{"https://accounts.google.com/o/oauth2/v2/auth",
                                "https://oauth2.googleapis.com/token", "https://mail.google.com/"},
                               {"pop.gmail.com", 995, ConnectionSecurity::SslTls, "smtp.gmail.com",
                                587, ConnectionSecurity::StartTls},
                               "access_type=offline&prompt=consent",
                               ""};
        // Every enumerator is listed and there is no default case, so compilers that check switch
        // coverage can warn when a method is added.
        case AuthMethod::Password:
        case AuthMethod::Custom:
            break;
    }
    return std::nullopt;
}
