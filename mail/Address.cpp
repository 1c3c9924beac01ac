#include "mail/Address.h"

#include "jtext/sjis_lead_byte.h"
#include "mail/AsciiText.h"

namespace mail {
namespace {

constexpr auto npos = std::string_view::npos;

// A double-byte Shift_JIS character at `i`: a lead byte and a byte that can
// follow one. Inside quotes and comments such a pair is taken whole, so that
// a second byte 0x5C is no backslash. A lead byte before a quote or any other
// byte below 0x40 (UTF-8 text, say) is a byte of its own, and the quote
// still ends the string.
bool IsPairAt(std::string_view text, std::size_t i) {
    return jtext::IsSjisLeadByte(text[i]) && i + 1 < text.size() &&
           jtext::CanFollowSjisLeadByte(text[i + 1]);
}

// Past the quoted string that opens at `i`; npos when it is not closed.
std::size_t EndOfQuoted(std::string_view text, std::size_t i) {
    for (++i; i < text.size(); ++i) {
        if (IsPairAt(text, i) || text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return npos;
}

// Past the comment that opens at `i` (comments nest, a backslash escapes the
// byte after it, a quote is a byte like any other); npos when it is not
// closed.
std::size_t EndOfComment(std::string_view text, std::size_t i) {
    std::size_t depth = 0;
    for (; i < text.size(); ++i) {
        if (IsPairAt(text, i) || text[i] == '\\') {
            ++i;
        } else if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')' && --depth == 0) {
            return i + 1;
        }
    }
    return npos;
}

// Calls `visit(i)` for the position of every byte outside quoted strings and
// comments, in order. False when a quoted string or a comment is not closed:
// the rest of the text then lies inside it, and nothing of it is visited.
// Every byte is looked at a bounded number of times, however the text nests.
template <typename Visit>
bool ForEachOutside(std::string_view text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        if (text[i] == '"') {
            next = EndOfQuoted(text, i);
        } else if (text[i] == '(') {
            next = EndOfComment(text, i);
        } else {
            visit(i);
        }
        if (next == npos) {
            return false;
        }
        i = next;
    }
    return true;
}

// The bytes of a quoted string's or a comment's inside: a backslash gives
// the byte after it.
void AppendUnescaped(std::string_view inside, std::string& out) {
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (IsPairAt(inside, i)) {
            out += inside[i++];
        } else if (inside[i] == '\\' && i + 1 < inside.size()) {
            ++i;
        }
        out += inside[i];
    }
}

// Splits at commas and semicolons outside quotes, comments and angle
// brackets.
std::vector<std::string_view> SplitEntries(std::string_view text) {
    std::vector<std::string_view> entries;
    bool angle = false;
    std::size_t start = 0;
    (void)ForEachOutside(text, [&](std::size_t i) {
        const char c = text[i];
        if (c == '<') {
            angle = true;
        } else if (c == '>') {
            angle = false;
        } else if (!angle && (c == ',' || c == ';')) {
            entries.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    });
    entries.push_back(text.substr(std::min(start, text.size())));
    return entries;
}

// The display-name phrase: quoted strings unquoted and unescaped, the rest
// (comments too) as written, blanks between words kept. A quote or a
// comment that is not closed runs to the end.
std::string Phrase(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i + 1;
        if (text[i] == '"') {
            end = EndOfQuoted(text, i);
            const std::size_t insideEnd = end == npos ? text.size() : end - 1;
            AppendUnescaped(text.substr(i + 1, insideEnd - i - 1), out);
        } else if (text[i] == '(') {
            end = EndOfComment(text, i);
            out.append(text.substr(i, end == npos ? npos : end - i));
        } else {
            out += text[i];
        }
        i = end == npos ? text.size() : end;
    }
    return std::string(TrimBlanks(out));
}

// A bare address (local@domain) without its comments (quoted strings kept as
// written); gives the text of the first comment that is not empty, the
// sender's name in the old form "addr (Name)". A comment that is not closed runs to the end.
std::string StripComments(std::string_view text, std::string& address) {
    std::string comment;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i + 1;
        if (text[i] == '(') {
            end = EndOfComment(text, i);
            const std::size_t insideEnd = end == npos ? text.size() : end - 1;
            if (TrimBlanks(comment).empty()) {
                comment.clear();
                AppendUnescaped(text.substr(i + 1, insideEnd - i - 1), comment);
            }
        } else if (text[i] == '"') {
            end = EndOfQuoted(text, i);
            address.append(text.substr(i, end == npos ? npos : end - i));
        } else {
            address += text[i];
        }
        i = end == npos ? text.size() : end;
    }
    return std::string(TrimBlanks(comment));
}

// One mailbox: [display-name] angle-addr, or a bare address with comments. The
// address is the last angle-addr outside quotes and comments (RFC 5322): a
// display name is text, whatever it holds, and "<ceo@example.jp>" written
// inside quotes or a comment must not pass for the address. When a quote or
// a comment is not closed, nothing tells the name from the address any
// more; the last '<' of the entry starts the address then, so that the
// address that mail goes to is the one shown.
Mailbox ParseEntry(std::string_view entry) {
    std::size_t colon = npos;  // of a group's name
    std::size_t open = npos;
    std::size_t close = npos;
    bool angle = false;
    const bool closed = ForEachOutside(entry, [&](std::size_t i) {
        const char c = entry[i];
        if (c == '<') {
            open = i;
            close = npos;
            angle = true;
        } else if (c == '>' && angle) {
            close = i;
            angle = false;
        } else if (c == ':' && colon == npos && open == npos) {
            colon = i;
        }
    });
    if (!closed) {
        open = entry.rfind('<');
        close = open == npos ? npos : entry.find('>', open);
    }
    // A group "name: a@b, c@d;" gives its members; the colon ends the name.
    std::size_t start = 0;
    if (colon != npos && (open == npos || colon < open) &&
        entry.substr(0, colon).find('@') == npos) {
        start = colon + 1;
    }
    Mailbox mailbox;
    if (open != npos) {
        mailbox.name = Phrase(entry.substr(start, open - start));
        const auto inner = entry.substr(open + 1, close == npos ? npos : close - open - 1);
        mailbox.address = std::string(TrimBlanks(inner));
        return mailbox;
    }
    std::string address;
    mailbox.name = StripComments(entry.substr(start), address);
    mailbox.address = std::string(TrimBlanks(address));
    return mailbox;
}

}  // namespace

std::string QuoteDisplayName(std::string_view name) {
    std::string out = "\"";
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The second byte of a double-byte character may be 0x5C; it is no
        // backslash and gets no escape.
        if (IsPairAt(name, i)) {
            out += name[i];
            out += name[++i];
            continue;
        }
        if (name[i] == '"' || name[i] == '\\') {
            out += '\\';
        }
        out += name[i];
    }
    return out + "\"";
}

std::vector<Mailbox> ParseAddressList(std::string_view text) {
    std::vector<Mailbox> list;
    for (const auto entry : SplitEntries(text)) {
        Mailbox mailbox = ParseEntry(entry);
        if (!mailbox.address.empty() || !mailbox.name.empty()) {
            list.push_back(std::move(mailbox));
        }
    }
    return list;
}

bool HasDomain(std::string_view address) {
    bool at = false;
    (void)ForEachOutside(address, [&](std::size_t i) { at = at || address[i] == '@'; });
    return at;
}

std::string FormatMailboxQuoted(const Mailbox& mailbox) {
    if (mailbox.name.empty()) {
        return mailbox.address;
    }
    return QuoteDisplayName(mailbox.name) + " <" + mailbox.address + ">";
}

}  // namespace mail
