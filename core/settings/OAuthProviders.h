#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/settings/ConnectionSecurity.h"

// How the program logs in to the mailbox: with the password, or with an
// OAuth2 access token from one of the providers below.
enum class AuthMethod { Password, Microsoft, Google, Custom };

// The texts of the settings file (key AUTHMETHOD), in the order the page lists
// the methods.
[[nodiscard]] std::string_view AuthMethodText(AuthMethod method);
// Nothing for a text that names no method (compared without ASCII case).
[[nodiscard]] std::optional<AuthMethod> ParseAuthMethod(std::string_view text);

// Where a provider signs the user in and hands out tokens.
struct OAuthEndpoints {
    std::string authorizationUrl;
    std::string tokenUrl;
    std::string scopes;  // separated by spaces

    bool operator==(const OAuthEndpoints&) const = default;
};

// The mail servers of a provider, filled into the page when it is chosen.
struct ProviderServers {
    std::string pop3Host;
    int pop3Port = 995;
    ConnectionSecurity pop3Security = ConnectionSecurity::SslTls;
    std::string smtpHost;
    int smtpPort = 587;
    ConnectionSecurity smtpSecurity = ConnectionSecurity::StartTls;
};

// A provider the program knows. The client id is the user's (the README says
// how to register one); a built-in one can go into `clientId` here.
struct OAuthPreset {
    OAuthEndpoints endpoints;
    ProviderServers servers;
    // Parameters the authorization request needs beyond the standard ones,
    // as "name=value&..." (Google hands out a refresh token only with these).
    std::string_view extraAuthorizationParameters;
    std::string_view clientId;
};

// The preset of Microsoft or Google; nothing for the password and for a
// custom provider, whose endpoints are the user's.
[[nodiscard]] std::optional<OAuthPreset> PresetFor(AuthMethod method);
