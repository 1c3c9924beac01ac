#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/pass/DeliverySettings.h"
#include "jtext/trim.h"

// One composed mail, ready for the SMTP layer: header texts already
// MIME-encoded, the body in JIS with bare CR line breaks.
struct ComposedMail {
    std::string subject;
    std::string sender;
    std::string body;
};

// The pass trims subjects and the composer body lines by this rule; it lives
// in jtext with the other byte rules, and this name stays for its callers.
using jtext::TrimControlBytes;

// The notification of a matched keyword. `dateStamp` is "yyyymmddhhnnss";
// `mailAddress` is the text of the sender address field, used as typed;
// `footer` gives the two lines below the product name.
[[nodiscard]] ComposedMail ComposeNotification(std::string_view subject, std::string_view sender,
                                               std::string_view keyword, std::string_view dateStamp,
                                               std::string_view mailAddress,
                                               const PublisherFooter& footer);

// The forward of a message whose body texts are `bodyList` (Shift_JIS).
[[nodiscard]] ComposedMail ComposeForward(std::string_view subject, std::string_view sender,
                                          const std::vector<std::string>& bodyList,
                                          std::string_view mailAddress);

// A mail of the program's own about the watch (the health mail): `subject`
// and `lines` are Shift_JIS.
[[nodiscard]] ComposedMail ComposeReport(std::string_view subject,
                                         const std::vector<std::string>& lines,
                                         std::string_view mailAddress);
