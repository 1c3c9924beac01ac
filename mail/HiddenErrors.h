#pragma once

#include <string_view>

#include "mail/MailError.h"
#include "mail/ReasonText.h"
#include "mail/Secrets.h"

namespace mail {

// Throws the MailError being handled again with every secret of `secrets`
// hidden in its texts, for the server's words may carry anything (a server
// that echoes a token it got in an earlier session). A TokenRefused and a
// MessageRefused stay what they are; any other error whose texts hold no
// secret passes whole, so that a CertificateError or a MessageTooLarge keeps
// what the caller needs. Call it only inside a catch block of a MailError.
[[noreturn]] void RethrowHidden(const Secrets& secrets);

// Throws the MailError being handled again, for a failed step of a password
// login: `ours` (our words, "POP3 PASSに失敗しました") stays whole at the start
// of the text, for a password may be any word, "PASS" too; the rest of the
// text and the server's reply have every secret of `secrets` hidden. Call it
// only inside a catch block of a MailError.
[[noreturn]] void RethrowHiddenAfter(const Secrets& secrets, std::string_view ours);

// Runs `session` while the words of servers put into a reason have the
// secrets hidden (reason::HidingSecrets), and throws any MailError it ends in
// again as RethrowHidden does.
template <typename Session>
auto RunHiding(const Secrets& secrets, Session&& session) {
    const reason::HidingSecrets hiding(secrets);
    try {
        return session();
    } catch (const MailError&) {
        RethrowHidden(secrets);
    }
}

}  // namespace mail
