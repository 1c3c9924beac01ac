#pragma once

#include <optional>
#include <string>

#include "mail/Message.h"

namespace mail::test {

// A message as the check sees it, in words a failing test shows: header
// fields, each part (the content of a part that is not text, which the
// client never keeps, left out) and the body lines.
inline std::string Summary(const std::optional<Message>& m) {
    if (!m) {
        return "(none)";
    }
    std::string s = "subject=" + m->subject + " from=" + m->SenderText() +
                    " date=" + m->date.Stamp() + " charset=" + m->bodyCharset;
    for (const auto& part : m->parts) {
        s += " [" + part.contentType + (part.isText ? " text: " + part.content : "") + "]";
    }
    for (const auto& line : m->bodyLines) {
        s += " |" + line;
    }
    return s;
}

// What a retrieval of the whole message or of its header only must give
// for `raw`, as parsing it gives.
inline std::string ExpectedSummary(const std::string& raw, bool headersOnly) {
    Message parsed = ParseMessage(raw);
    if (headersOnly) {
        parsed.parts.clear();
        parsed.bodyLines.clear();
    }
    return Summary(parsed);
}

}  // namespace mail::test
