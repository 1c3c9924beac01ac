#pragma once

#include "mail/Secrets.h"

namespace mail {

// Throws the MailError being handled again with every secret of `secrets`
// hidden in its texts, for the server's words may carry anything (a server
// that echoes a token it got in an earlier session). A TokenRefused and a
// MessageRefused stay what they are; any other error whose texts hold no
// secret passes whole, so that a CertificateError or a MessageTooLarge keeps
// what the caller needs. Call it only inside a catch block of a MailError.
[[noreturn]] void RethrowHidden(const Secrets& secrets);

}  // namespace mail
