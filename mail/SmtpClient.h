#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "mail/ConnectionOptions.h"

namespace mail {

struct SmtpSettings {
    int port = 25;
    std::string heloName;  // empty: the local host name
    ConnectionOptions options;
};

// Sends one message over a new connection: EHLO (HELO fallback), RSET,
// MAIL FROM, RCPT TO for every address of `recipient`, DATA, QUIT. `subject`,
// `recipient` and `sender` are header texts (already MIME-encoded where
// needed); `body` is the text of the body with lines broken at CR, LF or
// CR LF. Throws MailError; for an unexpected reply its text is the server's.
void SendOneMail(const SmtpSettings& settings, const std::string& host, const std::string& subject,
                 const std::string& recipient, const std::string& sender, const std::string& body);

class ByteStream;

// The same exchange over a stream that is already connected (tests,
// fuzzing), with the Date header taken from `now`.
void SendOneMailOver(std::unique_ptr<ByteStream> stream, const SmtpSettings& settings,
                     const std::string& subject, const std::string& recipient,
                     const std::string& sender, const std::string& body, std::time_t now);

}  // namespace mail
