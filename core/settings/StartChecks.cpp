/*
 * Checks the settings a monitoring start needs, in a fixed order, and reports the first failure as
 * a message with the field to focus. CheckStart runs four groups of checks: server fields, ports
 * and SMTP authentication, OAuth2, and destinations. It then checks that there is at least one
 * condition row. Each group returns its own first refusal or nothing. HoldsAscii scans Shift_JIS
 * text so that an '@' is found only as a character of its own, for the mail address and the
 * destinations.
 */
#include "core/settings/StartChecks.h"

#include <utility>
#include <vector>

#include "jtext/sjis_lead_byte.h"

namespace {

using Refusal = std::optional<StartRefusal>;

// The destination index matters only for StartField::Destination; every other refusal leaves it 0.
Refusal Refuse(std::string message, StartField field, int destination = 0) {
    return StartRefusal{std::move(message), field, destination};
}

Refusal CheckServerFields(const MailSettings& mail) {
    const std::string message = "サーバー設定に不備があります.";
    // With OAuth2 the token takes the password's place.
    const bool password = mail.authMethod == AuthMethod::Password;
    // The fields are checked in this order, so with both the SMTP and POP3 servers empty the
    // refusal names Smtp.
    const std::vector<std::pair<const std::string*, StartField>> fields{
        {&mail.smtpServer, StartField::Smtp},
        {&mail.pop3Server, StartField::Pop3},
        {&mail.userId, StartField::Id},
        {&mail.password, StartField::Password},
        {&mail.mailAddress, StartField::Mail}};
    for (const auto& [text, field] : fields) {
        // Under OAuth2 an empty password passes; every other field must be non-empty.
        if (text->empty() && (password || field != StartField::Password)) {
            return Refuse(message, field);
        }
    }
    // A mail address with no '@' outside double-byte characters is refused with the same message
    // as an empty field.
    if (!HoldsAscii(mail.mailAddress, '@')) {
        return Refuse(message, StartField::Mail);
    }
    return std::nullopt;
}

Refusal CheckConnection(const MailSettings& mail) {
    if (mail.pop3Port == 0) {
        return Refuse("POP3のポート番号 (1～65535) が不正です.", StartField::Pop3Port);
    }
    if (mail.smtpPort == 0) {
        return Refuse("SMTPのポート番号 (1～65535) が不正です.", StartField::SmtpPort);
    }
    // SMTP credentials are required only when SMTP authentication is on and uses its own account
    // rather than the POP3 one.
    if (mail.smtpAuth && !mail.smtpAuthSameAsPop3) {
        if (mail.smtpUserId.empty()) {
            return Refuse("SMTP認証のユーザーIDが指定されていません.", StartField::SmtpId);
        }
        if (mail.smtpPassword.empty()) {
            return Refuse("SMTP認証のパスワードが指定されていません.", StartField::SmtpPassword);
        }
    }
    return std::nullopt;
}

Refusal CheckOAuth(const StartSettings& settings) {
    const MailSettings& mail = settings.mail;
    if (mail.authMethod == AuthMethod::Password) {
        return std::nullopt;
    }
    const auto preset = PresetFor(mail.authMethod);
    // The client ID may come from either the settings or the provider preset. The token URL comes
    // from the preset whenever one exists, and from the custom settings only otherwise.
    const bool clientId = !mail.oauthClientId.empty() || (preset && !preset->clientId.empty());
    const std::string& tokenUrl = preset ? preset->endpoints.tokenUrl : mail.oauthCustom.tokenUrl;
    if (!clientId || tokenUrl.empty()) {
        return Refuse("OAuth2のクライアントIDとエンドポイントが指定されていません.",
                      StartField::OAuthSettings);
    }
    // A custom provider's endpoint, or one edited into the settings file:
    // told now rather than by every check.
    if (!settings.tokenEndpointRefusal.empty()) {
        return Refuse(settings.tokenEndpointRefusal, StartField::OAuthSettings);
    }
    if (!settings.signedIn) {
        return Refuse("OAuth2でサインインしていません. 「サインイン」を押してください.",
                      StartField::SignIn);
    }
    return std::nullopt;
}

Refusal CheckDestinations(const MailSettings& mail) {
    const auto& destinations = mail.destinations;
    bool any = false;
    for (const auto& destination : destinations) {
        any = any || !destination.empty();
    }
    if (!any) {
        return Refuse("通知/転送先アドレスを最低一つは登録してください.", StartField::Destination);
    }
    // Only the first non-empty destination without an '@' is reported, with its index:
    // destinations {"", "x"} pass the emptiness test and give index 1.
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        if (!destinations[i].empty() && !HoldsAscii(destinations[i], '@')) {
            return Refuse("通知/転送先アドレスが不正です.", StartField::Destination, int(i));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<StartRefusal> CheckStart(const StartSettings& settings) {
    // All four groups are evaluated when the list is built, so each runs even when an earlier one
    // refuses; the loop returns the earliest refusal.
    for (const auto& check : {CheckServerFields(settings.mail), CheckConnection(settings.mail),
                              CheckOAuth(settings), CheckDestinations(settings.mail)}) {
        if (check) {
            return check;
        }
    }
    if (settings.conditionRows == 0) {
        return Refuse("条件が一件も指定されていません.", StartField::Keyword);
    }
    return std::nullopt;
}

bool HoldsAscii(const std::string& cp932, char c) {
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        if (cp932[i] == c) {
            return true;
        }
        // A lead byte followed by a valid trail byte is one character. The trail is stepped over,
        // so a trail byte equal to c is not counted.
        if (jtext::IsSjisLeadByte(cp932[i]) && i + 1 < cp932.size() &&
            jtext::CanFollowSjisLeadByte(cp932[i + 1])) {
            ++i;
        }
    }
    return false;
}
