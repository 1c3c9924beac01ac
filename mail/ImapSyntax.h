#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// A command as the client sends it: text and literals in turn. Strings the
// user typed (a user name, a password, a folder) go in by AddString, never
// pasted into the text, so that none of them can end the command early or
// start another.
class ImapCommand {
public:
    struct Piece {
        std::string bytes;
        bool literal = false;  // sent as {n} and then the bytes
    };

    explicit ImapCommand(std::string_view text) { Add(text); }

    // Bytes of the protocol itself, as they are.
    ImapCommand& Add(std::string_view text);
    // A space, then `value` as a quoted string (RFC 3501 4.3) when it is
    // printable ASCII, otherwise as a literal: CR, LF and bytes of 0x80 and
    // above cannot be quoted. A NUL cannot be sent at all: check for it first
    // (HoldsNul).
    ImapCommand& AddString(std::string_view value);

    [[nodiscard]] const std::vector<Piece>& Pieces() const { return pieces_; }
    // The command as one text with literals written as {n}, for tests.
    [[nodiscard]] std::string Text() const;

private:
    std::vector<Piece> pieces_;
};

[[nodiscard]] inline bool HoldsNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// Whether `value` can go as a quoted string.
[[nodiscard]] bool IsQuotable(std::string_view value);

// A folder name the user typed (UTF-8) in the modified UTF-7 of RFC 3501
// 5.1.3: printable ASCII stays (with "&" as "&-"), anything else goes as
// base64 of UTF-16 between "&" and "-". nullopt when it is not UTF-8.
[[nodiscard]] std::optional<std::string> EncodeMailboxName(std::string_view utf8);
// The other way, for a name the server listed; nullopt when it is not
// modified UTF-7 (a server that sends UTF-8 names: use them as they are).
[[nodiscard]] std::optional<std::string> DecodeMailboxName(std::string_view name);

// UIDs, ascending and without repeats, as an IMAP set: "3:5,9".
[[nodiscard]] std::string UidSetText(const std::vector<std::uint32_t>& uids);
// The numbers of a set as a server gives them (ESEARCH ALL: "3:5,9"),
// ascending and without repeats; nullopt when the text is no such set or it
// holds more than `maxCount` numbers. "*" has no place in a result.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> ParseUidSet(std::string_view text,
                                                                    std::size_t maxCount);

}  // namespace mail
