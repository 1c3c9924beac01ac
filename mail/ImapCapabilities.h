#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct ImapValue;

// What an IMAP server listed in a CAPABILITY response or response code.
// Names are kept in upper case; AUTH=<mechanism> entries give the SASL list.
class ImapCapabilities {
public:
    // From the words of a "[CAPABILITY ...]" code.
    [[nodiscard]] static ImapCapabilities FromWords(std::string_view words);
    // From the atoms of a "* CAPABILITY ..." response.
    [[nodiscard]] static ImapCapabilities FromValues(const std::vector<ImapValue>& values);

    // Whether the server listed `name` (any case). A server of IMAP4rev2
    // (RFC 9051) has IDLE, MOVE, UIDPLUS, SASL-IR, LITERAL-, ENABLE,
    // SPECIAL-USE, LIST-EXTENDED and ESEARCH in its base protocol, listed or
    // not.
    [[nodiscard]] bool Has(std::string_view name) const;
    // The mechanisms of the AUTH= entries, upper case, in the server's order.
    [[nodiscard]] std::vector<std::string> AuthMechanisms() const;
    [[nodiscard]] bool Empty() const { return names_.empty(); }
    [[nodiscard]] const std::vector<std::string>& Names() const { return names_; }

private:
    void Add(std::string_view name);
    std::vector<std::string> names_;
};

}  // namespace mail
