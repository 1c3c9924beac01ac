#pragma once

// What the parts of Pop3Client (Pop3Client.cpp, Pop3Login.cpp,
// Pop3Pipeline.cpp) share: the words of its errors and the templates that
// run an exchange. Not for use outside them.

#include <string>
#include <string_view>

#include "mail/HiddenErrors.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/OAuthSasl.h"
#include "mail/Pop3Client.h"
#include "mail/ReasonText.h"
#include "mail/SmtpAuth.h"
#include "mail/TokenRules.h"

namespace mail::pop3 {

inline std::string Failed(std::string_view step) {
    return reason::StepFailed("POP3", step);
}

// A reply that is neither "+OK" nor "-ERR" where one of them belongs.
inline std::string NotUnderstood(std::string_view step, std::string_view reply) {
    return reason::Then(Failed(step),
                        reason::Then("解釈できない応答です", reason::ServerReply(reply)));
}

inline std::string Refused(std::string_view step, std::string_view reply) {
    return reason::Then(Failed(step), reason::ServerReply(reply));
}

inline bool IsPositive(std::string_view reply) {
    return reply.starts_with("+OK");
}

inline std::string_view RetrievalName(bool top) {
    return top ? "TOP" : "RETR";
}

inline bool TokenMayGo(const Pop3Settings& settings, bool secured) {
    return token_rules::MayGo(settings, secured, Pop3Security::None);
}

inline OAuthLogin TokenLogin(const Pop3Settings& settings) {
    return token_rules::Login(settings);
}

inline std::string TokenNotSent(const Pop3Settings& settings) {
    return token_rules::NotSent("POP3", settings.host);
}

}  // namespace mail::pop3

namespace mail {

// A server may echo the token at any step of the session, not only at the
// sign-in: no error that leaves the client carries it, neither in the
// server's bytes nor in the sentence made of them.
template <typename Step>
auto Pop3Client::HidingToken(Step step) {
    if (!settings.accessToken) {
        return step();
    }
    return RunHiding(OAuthSecrets(pop3::TokenLogin(settings)), step);
}

template <typename Exchange>
auto Pop3Client::Guarded(std::string_view what, Exchange exchange) {
    LineConnection& connection = Open(what);
    step_ = what;
    try {
        return exchange(connection);
    } catch (const MailError& error) {
        if (!connection.IsOpen()) {
            ForgetPipeline();
        }
        if (!error.serverReply().empty()) {
            throw;  // the server answered: the conversation is still in step
        }
        connection.Close();
        ForgetPipeline();
        throw MailError(reason::Then(pop3::Failed(step_), error.what()));
    }
}

}  // namespace mail
