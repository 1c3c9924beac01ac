/*
 * Keeps a server's capability names upper-cased and in listed order. They are parsed from the
 * space-separated words of a response code or from the atoms of an untagged response. Both paths
 * go through Add, which drops empty names and stops at kMaxNames. Has checks the list and, when
 * IMAP4REV2 is listed, also the names its base protocol includes.
 */
#include "mail/ImapCapabilities.h"

#include <algorithm>
#include <array>

#include "mail/ImapResponse.h"

namespace mail {
namespace {

// Kept from the thousands of bytes a hostile server could list.
constexpr std::size_t kMaxNames = 256;

// Consulted by Has only when the asked name is not listed itself and IMAP4REV2 is.
constexpr std::array<std::string_view, 9> kInRev2 = {"IDLE",        "MOVE",          "UIDPLUS",
                                                     "SASL-IR",     "LITERAL-",      "ENABLE",
                                                     "SPECIAL-USE", "LIST-EXTENDED", "ESEARCH"};

}  // namespace

void ImapCapabilities::Add(std::string_view name) {
    // Names past the cap are dropped without notice, so an AUTH= entry listed after the 256th name
    // is lost.
    if (!name.empty() && names_.size() < kMaxNames) {
        names_.push_back(ImapUpper(name));
    }
}

ImapCapabilities ImapCapabilities::FromWords(std::string_view words) {
    ImapCapabilities capabilities;
    while (!words.empty()) {
        const auto space = words.find(' ');
        capabilities.Add(words.substr(0, space));
        // Two spaces in a row give an empty word, which Add drops: "IDLE  MOVE" yields IDLE and
        // MOVE.
        words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    }
    return capabilities;
}

ImapCapabilities ImapCapabilities::FromValues(const std::vector<ImapValue>& values) {
    ImapCapabilities capabilities;
    for (const auto& value : values) {
        if (value.kind == ImapValue::Kind::Atom) {
            capabilities.Add(value.text);
        }
    }
    return capabilities;
}

bool ImapCapabilities::Has(std::string_view name) const {
    const std::string upper = ImapUpper(name);
    const auto listed = [this](std::string_view n) {
        return std::find(names_.begin(), names_.end(), n) != names_.end();
    };
    if (listed(upper)) {
        return true;
    }
    return listed("IMAP4REV2") &&
           std::find(kInRev2.begin(), kInRev2.end(), std::string_view(upper)) != kInRev2.end();
}

std::vector<std::string> ImapCapabilities::AuthMechanisms() const {
    std::vector<std::string> mechanisms;
    for (const auto& name : names_) {
        // The length test skips a bare "AUTH=": "AUTH=PLAIN" gives "PLAIN".
        if (name.starts_with("AUTH=") && name.size() > 5) {
            mechanisms.push_back(name.substr(5));
        }
    }
    return mechanisms;
}

}  // namespace mail
