// The message parser on arbitrary bytes: it must never crash, hang or read
// out of bounds, and the texts it delivers must be single lines.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const mail::Message m =
        mail::ParseMessage(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string sender = m.SenderText();
    if (m.subject.find_first_of("\r\n") != std::string::npos ||
        sender.find_first_of("\r\n") != std::string::npos || m.date.Stamp().size() < 14) {
        std::abort();
    }
    return 0;
}
