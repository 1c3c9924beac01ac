#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

class LineConnection;

// One value of an IMAP response (RFC 3501 9, RFC 9051 9): an atom (a
// number, a flag, a FETCH item name such as "BODY[HEADER]"), a string
// (quoted or a literal), NIL or a parenthesised list. A literal handed to a
// sink while it was read (ImapLiteralRoute) is Streamed: only its size is
// kept.
struct ImapValue {
    enum class Kind { Atom, String, Nil, List, Streamed };
    Kind kind = Kind::Atom;
    std::string text;              // Atom, String
    std::vector<ImapValue> items;  // List
    std::uint64_t size = 0;        // Streamed: the literal's length

    // An atom that reads `name`, ASCII letters in any case.
    [[nodiscard]] bool Is(std::string_view name) const;
    // An atom of decimal digits only that fits: a number of the protocol.
    [[nodiscard]] std::optional<std::uint64_t> Number() const;
    // An atom or a string: the text of an "astring" (a mailbox name).
    [[nodiscard]] bool IsText() const { return kind == Kind::Atom || kind == Kind::String; }
};

// A response code in brackets after a status word: "[UIDVALIDITY 3857529045]".
struct ImapResponseCode {
    std::string name;  // upper case; empty when the response has none
    std::string args;  // what follows the name inside the brackets, as sent
};

// One whole response: its first line and every literal and line after it.
struct ImapResponse {
    enum class Kind { Tagged, Untagged, Continuation };
    Kind kind = Kind::Untagged;
    std::string tag;        // Tagged
    std::string status;     // "OK" "NO" "BAD" "BYE" "PREAUTH", upper case; empty for data
    ImapResponseCode code;  // status responses
    std::string text;       // a status response's text after its code; a continuation's text
    std::optional<std::uint64_t> number;  // "* 23 EXISTS": 23
    std::string name;                     // the data's name, upper case: "EXISTS" "FETCH" "LIST"
    std::vector<ImapValue> data;          // the values after the name
    // The first line as received, cut at kMaxQuotedLine bytes: the server's
    // words for an error.
    std::string line;

    static constexpr std::size_t kMaxQuotedLine = 512;

    [[nodiscard]] bool IsStatus(std::string_view word) const { return status == word; }
    // The line without its tag: what a user reads of a refusal.
    [[nodiscard]] std::string Words() const;
};

// Where the bytes of a literal go while they are read. For the literal of a
// FETCH item (`item` is the atom before it, upper case: "BODY[]") and its
// announced size, the route gives a sink that takes the bytes in pieces, or
// an empty function to keep the literal in the response as a string.
using ImapLiteralSink = std::function<void(std::string_view)>;
using ImapLiteralRoute = std::function<ImapLiteralSink(std::string_view item, std::uint64_t size)>;

// What one response may take, so that a hostile server cannot make the
// client hold memory or recurse without end. A response past one of these
// is an error and the connection is closed: the rest of it cannot be told
// from the next response. The line length is LineConnection's.
struct ImapReadLimits {
    std::size_t maxDepth = 16;  // nested lists
    // Values in one response, nested ones counted: a UID SEARCH of a folder
    // of 20,000 messages gives 20,000.
    std::size_t maxValues = 300'000;
    std::size_t maxHeldLiteral = std::size_t{1} << 20;          // a literal kept as a string
    std::size_t maxHeldBytes = std::size_t{8} << 20;            // lines and kept literals together
    std::uint64_t maxStreamedLiteral = std::uint64_t{1} << 30;  // a literal given to a sink
};

// Reads the next response. Never throws for a response it cannot make sense
// of: it reads what it can (an unclosed list is closed at the end, an
// unclosed quoted string runs to the end of the line) and the caller judges
// the result; a literal is read wherever a line announces one at its end.
// Throws MailError when the connection fails or a limit is passed.
[[nodiscard]] ImapResponse ReadImapResponse(LineConnection& connection,
                                            const ImapLiteralRoute& route = {},
                                            const ImapReadLimits& limits = {});

// ASCII upper case.
[[nodiscard]] std::string ImapUpper(std::string_view text);

}  // namespace mail
