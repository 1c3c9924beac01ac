#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace mail {

// One line of a UIDL listing (RFC 1939): a message's number and the id the
// server keeps for it across sessions.
struct UniqueId {
    int number = 0;
    std::string id;

    friend bool operator==(const UniqueId&, const UniqueId&) = default;
};

// One line of a UIDL listing without its line end: "number SP id". The
// number is 1..INT_MAX in decimal digits, the id 1 to 70 bytes of 0x21-0x7E
// (RFC 1939). Blanks around the two words are tolerated; anything else
// gives nothing.
[[nodiscard]] std::optional<UniqueId> ParseUidlLine(std::string_view line);

// Reads the content of a positive UIDL reply fed in pieces of any size, as
// the connection hands them over. Lines that ParseUidlLine refuses, lines
// longer than kMaxLine and a second line for a number already listed are
// left out, so that any input gives an answer; past kMaxEntries lines the
// rest is dropped. Memory stays bounded by what it keeps, whatever the server
// sends.
class UidlListReader {
public:
    // No valid line is this long; a longer one is skipped without being held.
    static constexpr std::size_t kMaxLine = 256;
    // Far more messages than any mailbox a person watches; bounds a hostile
    // listing to some tens of megabytes.
    static constexpr std::size_t kMaxEntries = 500'000;

    void Feed(std::string_view piece);
    // The entries in the server's order. The reader is spent after it.
    [[nodiscard]] std::vector<UniqueId> Finish();

private:
    void TakeLine(std::string_view line);

    std::string line_;       // the unfinished line of the last piece
    bool skipping_ = false;  // the current line is over kMaxLine
    std::vector<UniqueId> ids_;
    std::unordered_set<int> numbers_;
};

// The content of a positive UIDL reply (the lines between "+OK" and the "."
// line, dot-stuffing removed, each ended by CR LF or LF) read at once.
[[nodiscard]] std::vector<UniqueId> ParseUidlReply(std::string_view content);

}  // namespace mail
