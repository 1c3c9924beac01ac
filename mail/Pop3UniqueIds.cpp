/*
 * Parses UIDL listings into message numbers and ids. ParseUidlLine checks one line. UidlListReader
 * splits pieces of any size into lines in line_ and marks overlong ones with skipping_. Each
 * finished line goes to TakeLine, which parses it and keeps the first entry per number, using
 * numbers_ as the set of numbers seen. ParseUidlReply feeds a whole reply at once and then calls
 * Finish.
 */
#include "mail/Pop3UniqueIds.h"

#include <climits>

namespace mail {
namespace {

// RFC 1939: "The unique-id of a message ... consists of 1 to 70 characters
// in the range 0x21 to 0x7E".
constexpr std::size_t kMaxIdLength = 70;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsIdByte(char c) {
    return c >= 0x21 && c <= 0x7e;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::optional<UniqueId> ParseUidlLine(std::string_view line) {
    line = TrimBlanks(line);
    std::size_t at = 0;
    long long number = 0;
    // The number is refused as soon as it passes INT_MAX, so a long run of digits cannot overflow:
    // "2147483648" fails at its last digit.
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        number = number * 10 + (line[at] - '0');
        if (number > INT_MAX) {
            return std::nullopt;
        }
        ++at;
    }
    // Needs at least one digit, a value of 1 or more and a blank right after it: "0 abc", "12abc"
    // and "12" all give nothing.
    if (at == 0 || number < 1 || at == line.size() || !IsBlank(line[at])) {
        return std::nullopt;
    }
    const std::string_view id = TrimBlanks(line.substr(at));
    if (id.empty() || id.size() > kMaxIdLength) {
        return std::nullopt;
    }
    for (const char c : id) {
        if (!IsIdByte(c)) {
            return std::nullopt;  // also a third word: the blank between is no id byte
        }
    }
    return UniqueId{static_cast<int>(number), std::string(id)};
}

void UidlListReader::TakeLine(std::string_view line) {
    // A CR before the LF is dropped, so CR LF and bare LF lines read alike.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // Once kMaxEntries entries are kept, later lines are not even parsed.
    if (ids_.size() >= kMaxEntries) {
        return;
    }
    std::optional<UniqueId> entry = ParseUidlLine(line);
    // insert fails for a number already seen, so the first line for each number wins.
    if (entry && numbers_.insert(entry->number).second) {
        ids_.push_back(std::move(*entry));
    }
}

void UidlListReader::Feed(std::string_view piece) {
    while (!piece.empty()) {
        // npos means the piece ends inside a line: its text joins line_ and waits for the next
        // piece.
        const auto lf = piece.find('\n');
        const std::string_view part = piece.substr(0, lf);
        if (!skipping_) {
            // A line that outgrows kMaxLine is skipped until its LF, holding nothing meanwhile.
            // For example, 200 bytes held plus a 100-byte part make 300 and turn skipping on.
            if (line_.size() + part.size() > kMaxLine) {
                skipping_ = true;
                line_.clear();
            } else {
                line_.append(part);
            }
        }
        if (lf == std::string_view::npos) {
            return;
        }
        if (!skipping_) {
            TakeLine(line_);
        }
        // Every LF resets both, so skipping ends with the line it began in.
        line_.clear();
        skipping_ = false;
        piece.remove_prefix(lf + 1);
    }
}

// Resets the line state and numbers_; ids_ is moved out, which leaves the reader spent.
std::vector<UniqueId> UidlListReader::Finish() {
    if (!skipping_ && !line_.empty()) {
        TakeLine(line_);  // a last line without its line end
    }
    line_.clear();
    skipping_ = false;
    numbers_.clear();
    return std::move(ids_);
}

std::vector<UniqueId> ParseUidlReply(std::string_view content) {
    UidlListReader reader;
    reader.Feed(content);
    return reader.Finish();
}

}  // namespace mail
