#include "mail/HeaderDecoding.h"

#include <algorithm>
#include <cctype>

#include "jtext/charset.h"
#include "jtext/jis_pair.h"
#include "mail/TransferDecoding.h"

namespace mail {
namespace {

constexpr char kEsc = '\x1B';

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Mail names a few charsets differently from glibc iconv, and labels CP932
// and its EUC relative with the names of their stricter ancestors; reading
// them as the supersets keeps NEC and IBM extension characters (①, ㈱).
std::string IconvName(std::string_view mimeName) {
    const std::string name = Lower(mimeName);
    if (name == "shift_jis" || name == "shift-jis" || name == "sjis" || name == "x-sjis" ||
        name == "ms_kanji" || name == "csshiftjis" || name == "windows-31j" || name == "cp932" ||
        name == "x-sjis-docomo" || name == "x-sjis-kddi" || name == "x-sjis-softbank") {
        return "CP932";
    }
    if (name == "euc-jp" || name == "x-euc-jp" || name == "eucjp" ||
        name == "cseucpkdfmtjapanese") {
        return "EUC-JP-MS";
    }
    if (name == "unicode-1-1-utf-7") {
        return "UTF-7";
    }
    return std::string(mimeName);
}

bool IsIso2022Jp(std::string_view charset) {
    return Lower(charset).starts_with("iso-2022-jp");
}

struct EncodedWord {
    std::size_t length = 0;  // of the whole "=?...?=" text
    std::string decoded;     // Shift_JIS
};

// RFC 2047 allows 75 characters; real mail writes longer words, but a bound
// keeps a header full of stray "=?" from being scanned over and over.
constexpr std::size_t kMaxWordLength = 4096;

// Reads the encoded word at the start of `text`, which begins with "=?".
std::optional<EncodedWord> ReadEncodedWord(std::string_view text) {
    text = text.substr(0, kMaxWordLength);
    const auto q1 = text.find('?', 2);
    if (q1 == std::string_view::npos || q1 + 2 >= text.size() || text[q1 + 2] != '?') {
        return std::nullopt;
    }
    const auto end = text.find("?=", q1 + 3);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view charset = text.substr(2, q1 - 2);
    charset = charset.substr(0, charset.find('*'));  // RFC 2231 language suffix
    const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(text[q1 + 1])));
    const std::string_view payload = text.substr(q1 + 3, end - q1 - 3);
    if (charset.empty() || std::any_of(payload.begin(), payload.end(),
                                       [](unsigned char c) { return c <= ' ' || c >= 0x7F; })) {
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    if (encoding == 'B') {
        bytes = DecodeBase64Strict(payload);
    } else if (encoding == 'Q') {
        bytes = DecodeQEncoding(payload);
    }
    if (!bytes) {
        return std::nullopt;
    }
    auto decoded = CharsetToSjis(*bytes, charset);
    if (!decoded) {
        return std::nullopt;
    }
    return EncodedWord{end + 2, std::move(*decoded)};
}

}  // namespace

std::string Iso2022JpToSjis(std::string_view text) {
    enum class Mode { kAscii, kDouble, kKana };
    Mode mode = Mode::kAscii;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == kEsc && i + 2 < text.size()) {
            const std::string_view seq = text.substr(i + 1, 2);
            if (seq == "$B" || seq == "$@") {
                mode = Mode::kDouble;
            } else if (seq == "(B" || seq == "(J") {
                mode = Mode::kAscii;
            } else if (seq == "(I") {
                mode = Mode::kKana;
            }
            i += 2;
            continue;
        }
        if (b == '\r' || b == '\n') {
            // A line end returns to ASCII (RFC 1468) and is kept.
            mode = mode == Mode::kDouble ? Mode::kAscii : mode;
            out += static_cast<char>(b);
        } else if (mode == Mode::kDouble) {
            if (i + 1 < text.size()) {
                const auto pair = jtext::JisPairToSjis(b, static_cast<unsigned char>(text[i + 1]));
                out += static_cast<char>(pair.first);
                out += static_cast<char>(pair.second);
            }
            ++i;
        } else if (mode == Mode::kKana && b >= 0x21 && b <= 0x5F) {
            out += static_cast<char>(b + 0x80);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

std::optional<std::string> CharsetToSjis(std::string_view bytes, std::string_view charset) {
    if (IsIso2022Jp(charset)) {
        return Iso2022JpToSjis(bytes);
    }
    try {
        return jtext::ConvertCharset(bytes, IconvName(charset), "CP932", jtext::kGetaMark);
    } catch (const jtext::UnknownCharset&) {
        return std::nullopt;
    }
}

std::string DecodeEncodedWords(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        const auto start = value.find("=?", i);
        if (start == std::string_view::npos) {
            break;
        }
        out.append(value.substr(i, start - i));
        if (auto word = ReadEncodedWord(value.substr(start))) {
            out += word->decoded;
            i = start + word->length;
        } else {
            out += "=?";
            i = start + 2;
        }
    }
    out.append(value.substr(std::min(i, value.size())));
    return out;
}

std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

}  // namespace mail
