#pragma once

#include <string>
#include <string_view>

#include "mail/OAuthSasl.h"
#include "mail/ReasonText.h"
#include "mail/SmtpAuth.h"

// The rules every mailbox client keeps for an OAuth2 access token, over the
// settings of either (host, port, username, accessToken, security).
namespace mail::token_rules {

// A token crosses no network in the clear: only a connection chosen plain
// to this machine carries one without TLS.
template <typename Settings, typename Security>
bool MayGo(const Settings& settings, bool secured, Security chosenPlain) {
    return secured || (settings.security == chosenPlain && IsLoopbackHost(settings.host));
}

template <typename Settings>
OAuthLogin Login(const Settings& settings) {
    return {settings.username, settings.accessToken.value_or(""), settings.host, settings.port};
}

// Why the token was not sent; `protocol` is "POP3" or "IMAP".
inline std::string NotSent(std::string_view protocol, const std::string& host) {
    return reason::Then(
        std::string(protocol) + "のアクセストークンを送りませんでした",
        reason::Utf8Text(host) +
            "への接続は暗号化されていません(OAuth2のサインインにはSSL/TLSかSTARTTLSが必要です)");
}

}  // namespace mail::token_rules
