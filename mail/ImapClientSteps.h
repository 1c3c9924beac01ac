#pragma once

// What the parts of ImapClient (ImapClient.cpp, ImapLogin.cpp,
// ImapFetch.cpp, ImapDelete.cpp, ImapIdle.cpp) share: the words of its
// errors and the templates that run an exchange. Not for use outside them.

#include <string>
#include <string_view>

#include "mail/HiddenErrors.h"
#include "mail/ImapClient.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/OAuthSasl.h"
#include "mail/ReasonText.h"
#include "mail/SmtpAuth.h"
#include "mail/TokenRules.h"

namespace mail::imap {

inline std::string Failed(std::string_view step) {
    return reason::StepFailed("IMAP", step);
}

inline std::string Refused(std::string_view step, std::string_view words) {
    return reason::Then(Failed(step), reason::ServerReply(words));
}

// A response that has no place where it came.
inline std::string NotUnderstood(std::string_view step, std::string_view line) {
    return reason::Then(Failed(step),
                        reason::Then("解釈できない応答です", reason::ServerReply(line)));
}

inline bool TokenMayGo(const ImapSettings& settings, bool secured) {
    return token_rules::MayGo(settings, secured, ImapSecurity::None);
}

inline OAuthLogin TokenLogin(const ImapSettings& settings) {
    return token_rules::Login(settings);
}

inline std::string TokenNotSent(const ImapSettings& settings) {
    return token_rules::NotSent("IMAP", settings.host);
}

}  // namespace mail::imap

namespace mail {

// A server may echo the token at any step of the session: no error that
// leaves the client carries it.
template <typename Step>
auto ImapClient::HidingToken(Step step) {
    if (!settings.accessToken) {
        return step();
    }
    return RunHiding(OAuthSecrets(imap::TokenLogin(settings)), step);
}

// Runs one exchange. A failure inside it (the connection, a response past a
// bound or out of place) leaves the conversation out of step, so the
// connection is closed and the error names the command, and the server's
// BYE when it said goodbye. A NO or BAD is judged after the exchange, with
// the conversation in step.
template <typename Exchange>
auto ImapClient::Guarded(std::string_view what, Exchange exchange) {
    LineConnection& connection = Open(what);
    step_ = what;
    try {
        return exchange(connection);
    } catch (const MailError& error) {
        connection.Close();
        selected_ = false;
        if (std::string_view(error.what()).starts_with("IMAP ")) {
            throw;  // our sentence names the command already
        }
        if (!bye_.empty()) {
            throw MailError(
                reason::Then(imap::Failed(step_), reason::Then("サーバーが接続を終了しました",
                                                               reason::ServerReply(bye_))),
                bye_);
        }
        throw MailError(reason::Then(imap::Failed(step_), error.what()), error.serverReply());
    }
}

}  // namespace mail
