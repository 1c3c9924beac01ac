/*
 * Keeps the copy records both as lines of a DurableLines file and as an in-memory set of (key,
 * mail, destination) used for lookups. Load and Forget rebuild the set from the lines. Add updates
 * both and appends one line only for an entry not yet held. LineOf and RecordOf convert between a
 * record and its escaped, tab-separated line; RecordOf rejects any line it could not have
 * produced.
 */
#include "core/watch/CopyList.h"

#include <array>
#include <cstddef>
#include <vector>

#include "jtext/ascii.h"

namespace {

constexpr std::string_view kSent = "sent";
constexpr std::string_view kRefused = "refused";
constexpr char kHex[] = "0123456789ABCDEF";

// These are the bytes that get escaped: TAB (0x09) becomes "%09" and '%' becomes "%25", so an
// escaped field never holds a TAB or a line break.
bool Escaped(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == '%';
}

void AppendEscaped(std::string& line, std::string_view field) {
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (Escaped(byte)) {
            line += '%';
            line += kHex[byte >> 4];
            line += kHex[byte & 0x0F];
        } else {
            line += c;
        }
    }
}

std::optional<std::string> Unescaped(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        if (byte != '%') {
            if (Escaped(byte)) {
                return std::nullopt;  // a raw control byte: not a line we wrote
            }
            text += field[i];
            continue;
        }
        // A '%' needs two more bytes: "%4" at the end of a field fails, while "%41" gives 4*16+1,
        // the byte 'A'.
        if (i + 2 >= field.size()) {
            return std::nullopt;
        }
        const int high = jtext::AsciiHexValue(field[i + 1]);
        const int low = jtext::AsciiHexValue(field[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return text;
}

}  // namespace

void CopyList::Load() {
    done_.clear();
    // The set is cleared first and rebuilt even when loading throws, so it matches whatever lines
    // the list holds afterwards.
    try {
        lines_.Load();
    } catch (...) {
        Index();
        throw;
    }
    Index();
}

void CopyList::Index() {
    done_.clear();
    for (const std::string& line : lines_.Lines()) {
        if (auto record = RecordOf(line)) {
            // Duplicate lines collapse into one entry, and the outcome is not kept in memory.
            done_.emplace(std::move(record->key), std::move(record->mail),
                          std::move(record->destination));
        }
    }
}

bool CopyList::Done(std::string_view key, std::string_view mail,
                    std::string_view destination) const {
    return done_.contains(Entry(key, mail, destination));
}

bool CopyList::Holds(std::string_view key) const {
    // Entries are ordered by key first, and empty mail and destination sort lowest. So the first
    // entry not below (key, "", "") is the key's first entry, if the key has any.
    const auto first = done_.lower_bound(Entry(key, std::string(), std::string()));
    return first != done_.end() && std::get<0>(*first) == key;
}

void CopyList::Add(const std::string& key, const std::string& mail, const std::string& destination,
                   Outcome outcome) {
    // An entry already held keeps its first outcome and writes no new line.
    if (!done_.emplace(key, mail, destination).second) {
        return;
    }
    lines_.Append(LineOf({outcome, key, mail, destination}));
}

void CopyList::Forget(std::string_view key) {
    if (!Holds(key)) {
        return;
    }
    // A line that does not read as a record goes with them: it meant nothing.
    (void)lines_.RemoveIf([&](const std::string& line) {
        const auto record = RecordOf(line);
        return !record || record->key == key;
    });
    // The set is rebuilt from the remaining lines rather than by erasing the key's entries.
    Index();
}

void CopyList::Clear() {
    lines_.Clear();
    done_.clear();
}

std::string CopyList::LineOf(const Record& record) {
    std::string line(record.outcome == Outcome::Sent ? kSent : kRefused);
    for (const std::string* field : {&record.key, &record.mail, &record.destination}) {
        line += '\t';
        AppendEscaped(line, *field);
    }
    return line;
}

std::optional<CopyList::Record> CopyList::RecordOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
    }
    // A line needs exactly four fields: "sent\ta\tb" has three and an empty line has one, so both
    // read as nothing.
    if (fields.size() != 4 || (fields[0] != kSent && fields[0] != kRefused)) {
        return std::nullopt;
    }
    Record record;
    record.outcome = fields[0] == kSent ? Outcome::Sent : Outcome::Refused;
    std::array<std::string*, 3> targets = {&record.key, &record.mail, &record.destination};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        auto text = Unescaped(fields[i + 1]);
        if (!text) {
            return std::nullopt;
        }
        *targets[i] = std::move(*text);
    }
    return record;
}
