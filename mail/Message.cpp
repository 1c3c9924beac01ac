#include "mail/Message.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "mail/Address.h"
#include "mail/AsciiText.h"

namespace mail {
namespace {

// Letters, digits, space and the atext specials may stand unquoted.
bool NeedsQuotes(std::string_view name) {
    constexpr std::string_view kPlain = " !#$%&'*+-/=?_`{}|~";
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || !(std::isalnum(b) || kPlain.find(c) != std::string_view::npos)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string LocalDateTime::Stamp() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute,
                  second);
    return buffer;
}

std::string Message::SenderText() const {
    // A name that is just the address in capitals says nothing more; any
    // other name, the address as written included, is shown.
    if (fromName.empty() || fromName == AsciiUpper(fromAddress)) {
        return fromAddress;
    }
    const std::string name = NeedsQuotes(fromName) ? QuoteDisplayName(fromName) : fromName;
    return name + " <" + fromAddress + ">";
}

}  // namespace mail
