// The message parser on arbitrary bytes: it must never crash, hang or read
// out of bounds, and the texts it delivers must be single lines without a
// NUL, no longer than a bounded multiple of the input. What retrieval keeps
// of the bytes (MessagePruner, fed in pieces of a size the input chooses)
// must parse to the same message for every field a check reads.
//
// The From header's address is its last angle-addr: whatever the input puts
// before one (quotes, comments, brackets, encoded words, closed or not) must
// not hide it, and a display name written as the program quotes one reads
// back as that name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "jtext/sjis_lead_byte.h"
#include "mail/Address.h"
#include "mail/AsciiText.h"
#include "mail/Message.h"
#include "mail/MessagePruner.h"

namespace {

constexpr std::string_view kRealAddress = "real@example.org";

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool HoldsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The input as the text before the angle-addr of a From header of one
// mailbox: no line break, no list separator.
void RequireTheLastAngleAddrIsTheAddress(std::string_view raw) {
    std::string before;
    for (const char c : raw) {
        if (c != '\r' && c != '\n' && c != ',' && c != ';') {
            before += c;
        }
    }
    const mail::Message m =
        mail::ParseMessage("From: " + before + " <" + std::string(kRealAddress) + ">\r\n\r\n");
    const std::string sender = m.SenderText();
    Require(m.fromAddress == kRealAddress);
    Require(sender == kRealAddress || sender.ends_with(" <" + std::string(kRealAddress) + ">"));
}

// The input as a display name in Shift_JIS (no line break, no NUL, no lead
// byte without its second byte), quoted as the program quotes one.
void RequireAQuotedNameReadsBack(std::string_view raw) {
    std::string name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (jtext::IsSjisLeadByte(c)) {
            if (i + 1 < raw.size() && jtext::CanFollowSjisLeadByte(raw[i + 1])) {
                name += c;
                name += raw[++i];
            }
        } else if (c != '\r' && c != '\n' && c != '\0') {
            name += c;
        }
    }
    const auto list = mail::ParseAddressList(mail::QuoteDisplayName(name) + " <" +
                                             std::string(kRealAddress) + ">");
    Require(list.size() == 1 && list[0].address == kRealAddress &&
            list[0].name == mail::TrimBlanks(name));
}

bool SameForACheck(const mail::Message& full, const mail::Message& pruned) {
    if (full.subject != pruned.subject || full.fromName != pruned.fromName ||
        full.fromAddress != pruned.fromAddress || !(full.date == pruned.date) ||
        full.bodyCharset != pruned.bodyCharset || full.bodyLines != pruned.bodyLines ||
        full.parts.size() != pruned.parts.size()) {
        return false;
    }
    for (std::size_t i = 0; i < full.parts.size(); ++i) {
        const mail::MessagePart& a = full.parts[i];
        const mail::MessagePart& b = pruned.parts[i];
        if (a.contentType != b.contentType || a.charset != b.charset || a.isText != b.isText ||
            (a.isText && a.content != b.content)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const mail::Message m = mail::ParseMessage(raw);
    const std::string sender = m.SenderText();
    Require(!HoldsLineBreakOrNul(m.subject) && !HoldsLineBreakOrNul(sender) &&
            m.date.Stamp().size() >= 14);
    // A decoded byte may become a character of two bytes, and a few
    // charsets give several characters for one byte; quoting doubles at most.
    Require(m.subject.size() <= 16 * size + 64 && sender.size() <= 32 * size + 64);
    RequireTheLastAngleAddrIsTheAddress(raw);
    RequireAQuotedNameReadsBack(raw);

    const std::size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 32;
    mail::MessagePruner pruner;
    for (std::size_t pos = 0; pos < raw.size(); pos += piece) {
        pruner.Feed(raw.substr(pos, piece));
    }
    Require(SameForACheck(m, mail::ParseMessage(pruner.Finish())));
    return 0;
}
