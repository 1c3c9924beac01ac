#include "mail/Address.h"

#include "jtext/sjis_lead_byte.h"
#include "mail/AsciiText.h"

namespace mail {

using jtext::IsSjisLeadByte;

std::string QuoteDisplayName(std::string_view name) {
    std::string out = "\"";
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The second byte of a double-byte character may be 0x5C; it is no
        // backslash and gets no escape.
        if (IsSjisLeadByte(name[i]) && i + 1 < name.size()) {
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

namespace {

// Splits at commas outside quotes, comments and angle brackets.
std::vector<std::string_view> SplitEntries(std::string_view text) {
    std::vector<std::string_view> entries;
    bool quoted = false;
    int comment = 0;
    bool angle = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (IsSjisLeadByte(c) || c == '\\') {
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++comment;
        } else if (c == ')' && comment > 0) {
            --comment;
        } else if (comment == 0 && c == '<') {
            angle = true;
        } else if (comment == 0 && c == '>') {
            angle = false;
        } else if (comment == 0 && !angle && (c == ',' || c == ';')) {
            entries.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    entries.push_back(text.substr(std::min(start, text.size())));
    return entries;
}

// The display-name phrase: quoted strings unquoted and unescaped, the rest as
// written, blanks between words kept.
std::string Phrase(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (IsSjisLeadByte(text[i]) && i + 1 < text.size()) {
                    out += text[i++];
                } else if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                }
                out += text[i];
            }
        } else {
            out += c;
        }
    }
    return std::string(TrimBlanks(out));
}

// Removes comments from an addr-spec; returns the text of the first one.
std::string StripComments(std::string_view text, std::string& address) {
    std::string comment;
    int depth = 0;
    bool first = true;
    for (const char c : text) {
        if (c == '(') {
            if (depth++ > 0 && first) {
                comment += c;
            }
        } else if (c == ')' && depth > 0) {
            if (--depth == 0) {
                first = comment.empty();
            } else if (first) {
                comment += c;
            }
        } else if (depth > 0) {
            if (first) {
                comment += c;
            }
        } else {
            address += c;
        }
    }
    return std::string(TrimBlanks(comment));
}

Mailbox ParseEntry(std::string_view entry) {
    // A group "name: a@b, c@d;" gives its members; the colon ends the name.
    const auto colon = entry.find(':');
    const auto lt = entry.find('<');
    if (colon != std::string_view::npos && (lt == std::string_view::npos || colon < lt) &&
        entry.substr(0, colon).find('"') == std::string_view::npos &&
        entry.substr(0, colon).find('@') == std::string_view::npos) {
        entry = entry.substr(colon + 1);
    }
    Mailbox mailbox;
    const auto open = entry.find('<');
    if (open != std::string_view::npos) {
        const auto close = entry.find('>', open);
        mailbox.name = Phrase(entry.substr(0, open));
        const auto inner = entry.substr(
            open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        mailbox.address = std::string(TrimBlanks(inner));
        return mailbox;
    }
    std::string address;
    mailbox.name = StripComments(entry, address);
    mailbox.address = std::string(TrimBlanks(address));
    return mailbox;
}

}  // namespace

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

std::string FormatMailboxQuoted(const Mailbox& mailbox) {
    if (mailbox.name.empty()) {
        return mailbox.address;
    }
    return QuoteDisplayName(mailbox.name) + " <" + mailbox.address + ">";
}

}  // namespace mail
