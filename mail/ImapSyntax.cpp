/*
 * Builds IMAP client commands and converts between the protocol's text forms: folder names in
 * UTF-8 and in modified UTF-7, and UID lists and the compact set syntax. ImapCommand keeps text
 * and literals as separate pieces, merging adjacent text so that each literal sits after a text
 * piece. EncodeMailboxName walks UTF-8 code points and collects everything but printable ASCII as
 * UTF-16 runs, which Base64OfUtf16 writes between "&" and "-". DecodeMailboxName reverses this
 * through Utf16OfBase64 and AppendUtf16AsUtf8, refusing forms the encoder never writes, such as
 * nonzero padding bits or printable ASCII inside base64.
 */
#include "mail/ImapSyntax.h"

#include <algorithm>
#include <charconv>

namespace mail {
namespace {

// RFC 3501 5.1.3: base64 with "," in place of "/", without padding.
constexpr std::string_view kMailboxBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

// The next code point of UTF-8 at `at`, which moves past it; nullopt for a
// byte sequence that is not UTF-8 (overlong forms and surrogates included).
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at) {
    // The caller guarantees at < text.size(). The lead byte fixes the sequence length; 0xC0, 0xC1
    // and 0xF5 and above are refused because they could only begin overlong or out-of-range forms.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is not UTF-8 either.
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[at + i]);
        if ((c & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Each length has a smallest value it may carry: E0 80 80 decodes to 0, which is below 0x800,
    // so it is refused as an overlong form.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    at += length;
    return cp;
}

// Writes a scalar value of at most 0x10FFFF as one to four UTF-8 bytes, picking the length from
// the value's range.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 units as base64, the bits of the last one padded with zeros.
std::string Base64OfUtf16(const std::vector<char16_t>& units) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char16_t unit : units) {
        // At most 5 unused bits remain from the last unit, so 16 more still fit in 32 bits. For
        // U+00E9, the digits "A" and "O" take 12 bits and 4 bits remain, which the final step pads
        // to "k": "AOk".
        bits = (bits << 16) | unit;
        count += 16;
        while (count >= 6) {
            count -= 6;
            out += kMailboxBase64[(bits >> count) & 0x3F];
        }
        // Drops the bits already written as digits.
        bits &= (1u << count) - 1;
    }
    // The last partial digit is padded with zero bits on the right.
    if (count > 0) {
        out += kMailboxBase64[(bits << (6 - count)) & 0x3F];
    }
    return out;
}

// The UTF-16 units of a base64 run; nullopt when its bits do not make whole
// units with zero padding.
std::optional<std::vector<char16_t>> Utf16OfBase64(std::string_view run) {
    std::vector<char16_t> units;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : run) {
        const auto digit = kMailboxBase64.find(c);
        if (digit == std::string_view::npos) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        count += 6;
        // Every 16 bits gathered make one UTF-16 unit, high bits first.
        if (count >= 16) {
            count -= 16;
            units.push_back(static_cast<char16_t>(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    // A whole leftover digit, nonzero padding bits, or a run too short to make a single unit is
    // not a valid encoding. For example, "AOk" is 18 bits: one unit and 2 zero bits, so it is
    // accepted.
    if (count >= 6 || bits != 0 || units.empty()) {
        return std::nullopt;
    }
    return units;
}

bool AppendUtf16AsUtf8(std::string& out, const std::vector<char16_t>& units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        // A high surrogate followed by a low one joins into one code point. Any other surrogate
        // fails: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            return false;
        }
        if (cp >= 0x20 && cp <= 0x7E) {
            return false;  // printable ASCII never goes as base64
        }
        AppendUtf8(out, cp);
    }
    return true;
}

// A UID is a nonzero decimal that fits 32 bits, with nothing before or after it: "", "0", "3x" and
// "4294967296" all give nullopt.
std::optional<std::uint32_t> UidNumber(std::string_view text) {
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || text[0] == '+' || ec != std::errc() || end != text.data() + text.size() ||
        n == 0) {
        return std::nullopt;
    }
    return n;
}

}  // namespace

// Text after a literal starts a new piece; otherwise it joins the last text piece. The constructor
// and AddString's leading space mean a literal never starts the command and never follows another
// literal.
ImapCommand& ImapCommand::Add(std::string_view text) {
    if (pieces_.empty() || pieces_.back().literal) {
        pieces_.push_back({std::string(text), false});
    } else {
        pieces_.back().bytes.append(text);
    }
    return *this;
}

bool IsQuotable(std::string_view value) {
    // Only up to 1024 bytes of 0x20 to 0x7E go quoted; anything longer or holding other bytes goes
    // as a literal.
    return value.size() <= 1024 && std::all_of(value.begin(), value.end(), [](char c) {
               return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
           });
}

ImapCommand& ImapCommand::AddString(std::string_view value) {
    // The space goes in as text in both cases, so a literal's {n} follows it on the same line.
    Add(" ");
    if (!IsQuotable(value)) {
        pieces_.push_back({std::string(value), true});
        return *this;
    }
    std::string quoted = "\"";
    for (const char c : value) {
        // Quote and backslash are escaped: a"b goes as "a\"b".
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return Add(quoted);
}

std::string ImapCommand::Text() const {
    std::string text;
    for (const auto& piece : pieces_) {
        // A literal shows only as its announced size, without its bytes.
        text += piece.literal ? "{" + std::to_string(piece.bytes.size()) + "}" : piece.bytes;
    }
    return text;
}

std::optional<std::string> EncodeMailboxName(std::string_view utf8) {
    std::string out;
    std::vector<char16_t> run;
    // Closes the pending base64 run. It is called before each printable character and at the end,
    // so each run covers a whole stretch of other code points, control characters included.
    const auto flush = [&] {
        if (!run.empty()) {
            out += '&' + Base64OfUtf16(run) + '-';
            run.clear();
        }
    };
    for (std::size_t at = 0; at < utf8.size();) {
        const auto cp = NextCodePoint(utf8, at);
        if (!cp) {
            return std::nullopt;
        }
        if (*cp >= 0x20 && *cp <= 0x7E) {
            flush();
            out += *cp == '&' ? std::string("&-") : std::string(1, static_cast<char>(*cp));
        } else if (*cp >= 0x10000) {
            // Code points above U+FFFF go as a surrogate pair: U+1F600 becomes D83D DE00.
            run.push_back(static_cast<char16_t>(0xD800 + ((*cp - 0x10000) >> 10)));
            run.push_back(static_cast<char16_t>(0xDC00 + ((*cp - 0x10000) & 0x3FF)));
        } else {
            run.push_back(static_cast<char16_t>(*cp));
        }
    }
    flush();
    return out;
}

std::optional<std::string> DecodeMailboxName(std::string_view name) {
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const char c = name[at];
        // The wire form is printable ASCII only; any other byte means the name is not modified
        // UTF-7.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            return std::nullopt;
        }
        if (c != '&') {
            out += c;
            ++at;
            continue;
        }
        // The base64 alphabet holds no "-", so the first one after "&" ends the run.
        const auto dash = name.find('-', at + 1);
        if (dash == std::string_view::npos) {
            return std::nullopt;
        }
        if (dash == at + 1) {
            out += '&';
        } else {
            const auto units = Utf16OfBase64(name.substr(at + 1, dash - at - 1));
            if (!units || !AppendUtf16AsUtf8(out, *units)) {
                return std::nullopt;
            }
        }
        at = dash + 1;
    }
    return out;
}

std::string UidSetText(const std::vector<std::uint32_t>& uids) {
    std::string text;
    // Each stretch of consecutive numbers becomes "first:last": {3, 4, 5, 9} gives "3:5,9". The
    // input must already be ascending.
    for (std::size_t i = 0; i < uids.size();) {
        std::size_t j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) {
            ++j;
        }
        text += (text.empty() ? "" : ",") + std::to_string(uids[i]);
        if (j > i) {
            text += ":" + std::to_string(uids[j]);
        }
        i = j + 1;
    }
    return text;
}

std::optional<std::vector<std::uint32_t>> ParseUidSet(std::string_view text, std::size_t maxCount) {
    std::vector<std::uint32_t> uids;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view range = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // A trailing comma is caught here. A leading or doubled comma leaves an empty range, which
        // UidNumber refuses.
        if (comma != std::string_view::npos && text.empty()) {
            return std::nullopt;  // a set does not end in a comma
        }
        const auto colon = range.find(':');
        const auto first = UidNumber(range.substr(0, colon));
        const auto last =
            colon == std::string_view::npos ? first : UidNumber(range.substr(colon + 1));
        if (!first || !last) {
            return std::nullopt;
        }
        const auto low = std::min(*first, *last);
        const auto high = std::max(*first, *last);
        // The count is checked before expanding, so "1:4294967295" is refused without allocating.
        // Ranges are counted before repeats are removed. With maxCount 3, "1:3" passes (0 + 2 < 3)
        // and yields three numbers, while "1:4" is refused.
        if (high - low >= maxCount || uids.size() + (high - low) >= maxCount) {
            return std::nullopt;
        }
        // A 64-bit counter lets the loop end when high is 4294967295.
        for (std::uint64_t uid = low; uid <= high; ++uid) {
            uids.push_back(static_cast<std::uint32_t>(uid));
        }
    }
    // The server may list ranges in any order or overlap them: "5,3,3" gives {3, 5}.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return uids;
}

}  // namespace mail
