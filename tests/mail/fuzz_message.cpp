// The message parser on arbitrary bytes: it must never crash, hang or read
// out of bounds, and the texts it delivers must be single lines. What
// retrieval keeps of the bytes (MessagePruner, fed in pieces of a size the
// input chooses) must parse to the same message for every field a check
// reads.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail/Message.h"
#include "mail/MessagePruner.h"

namespace {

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
    if (m.subject.find_first_of("\r\n") != std::string::npos ||
        sender.find_first_of("\r\n") != std::string::npos || m.date.Stamp().size() < 14) {
        std::abort();
    }

    const std::size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 32;
    mail::MessagePruner pruner;
    for (std::size_t pos = 0; pos < raw.size(); pos += piece) {
        pruner.Feed(raw.substr(pos, piece));
    }
    if (!SameForACheck(m, mail::ParseMessage(pruner.Finish()))) {
        std::abort();
    }
    return 0;
}
