#pragma once

#include <optional>
#include <string_view>

// How a connection to a mail server is secured, as the settings name it.
enum class ConnectionSecurity {
    SslTls,    // TLS from the first byte
    StartTls,  // plain greeting, then STLS / STARTTLS; never falls back to plain
    None,      // plain, chosen on purpose
};

enum class MailService { Pop3, Smtp, Imap };

// The texts of the settings file and of the page's choice, in the order the
// page lists them.
inline constexpr std::string_view kSslTlsText = "SSL/TLS";
inline constexpr std::string_view kStartTlsText = "STARTTLS";
inline constexpr std::string_view kNoSecurityText = "NONE";

[[nodiscard]] constexpr std::string_view SecurityText(ConnectionSecurity security) {
    switch (security) {
        case ConnectionSecurity::SslTls:
            return kSslTlsText;
        case ConnectionSecurity::StartTls:
            return kStartTlsText;
        case ConnectionSecurity::None:
            break;
    }
    return kNoSecurityText;
}

// Nothing for a text that names no mode (compared without ASCII case).
[[nodiscard]] std::optional<ConnectionSecurity> ParseSecurity(std::string_view text);

// The port a service usually listens on with that security.
[[nodiscard]] constexpr int UsualPort(MailService service, ConnectionSecurity security) {
    if (service == MailService::Pop3) {
        return security == ConnectionSecurity::SslTls ? 995 : 110;
    }
    if (service == MailService::Imap) {
        return security == ConnectionSecurity::SslTls ? 993 : 143;
    }
    switch (security) {
        case ConnectionSecurity::SslTls:
            return 465;
        case ConnectionSecurity::StartTls:
            return 587;
        case ConnectionSecurity::None:
            break;
    }
    return 25;
}
