#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mail {

// A date and time in the machine's local time. The zero date
// (1899-12-30 00:00:00) stands for "no readable Date header".
struct LocalDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // "yyyymmddhhnnss", 14 digits.
    [[nodiscard]] std::string Stamp() const;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

struct MessagePart {
    std::string contentType;  // lower-case "type/subtype"; "text/plain" when absent
    std::string charset;      // declared charset parameter as written, "" when absent
    bool isText = false;      // not an attachment and no name parameter
    std::string content;      // transfer-decoded, still in `charset`
};

// One retrieved message as the check pass sees it. Header texts are
// Shift_JIS (CP932) and never hold CR, LF or NUL.
struct Message {
    std::string subject;
    std::string fromName;     // display name, decoded; "" when none
    std::string fromAddress;  // addr-spec
    LocalDateTime date;
    // The Date header's value as the message gives it, printable ASCII alone.
    std::string dateHeader;
    std::vector<MessagePart> parts;
    std::vector<std::string> bodyLines;  // only for a message without parts
    std::string bodyCharset;  // charset parameter of the message's Content-Type, as written
    // Only the header was retrieved (TOP n 0): the body is not known, not empty.
    bool headerOnly = false;

    // The sender's display text: the bare address, or the name (quoted when
    // needed) + " <" + address + ">".
    [[nodiscard]] std::string SenderText() const;
};

// Parses one RFC 5322 message (already un-dot-stuffed). Never throws on
// malformed input: it gives what it can read.
[[nodiscard]] Message ParseMessage(std::string_view raw);

}  // namespace mail
