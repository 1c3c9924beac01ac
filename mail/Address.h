#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mail {

// One address of an address header: optional display name, addr-spec.
struct Mailbox {
    std::string name;     // quotes and escapes removed; "" when none
    std::string address;  // the addr-spec, as written
};

// Reads an address list ("a@b, Name <c@d>, \"Q, N\" <e@f>"): commas inside
// quotes, angle brackets and comments do not separate; a group's name and
// its ':' and ';' are dropped. The address of an entry is its last
// angle-addr outside quotes and comments; what stands before it is the
// display name, whatever it holds ("Boss <ceo@example.jp>" in quotes is a
// name). A bare "addr (Comment)" takes the comment as its name. Empty entries
// are skipped. Never fails, and takes time in proportion to the text.
[[nodiscard]] std::vector<Mailbox> ParseAddressList(std::string_view text);

// Whether an address has an '@' outside quotes and comments: "a@b", not a
// bare name nor "\"a@b\"".
[[nodiscard]] bool HasDomain(std::string_view address);

// The name in double quotes with a backslash before each double quote and
// backslash; the second byte of a double-byte character (a lead byte and a
// byte that can follow it) is left alone, as the address list reads it.
[[nodiscard]] std::string QuoteDisplayName(std::string_view name);

// The name in double quotes with a backslash before each backslash or double
// quote, " <", the address, ">"; the bare address when there is no name.
[[nodiscard]] std::string FormatMailboxQuoted(const Mailbox& mailbox);

}  // namespace mail
