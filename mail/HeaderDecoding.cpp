#include "mail/HeaderDecoding.h"

#include <algorithm>
#include <cctype>

#include "jtext/charset.h"
#include "jtext/charset_names.h"
#include "jtext/jis_pair.h"
#include "mail/AsciiText.h"
#include "mail/TransferDecoding.h"

namespace mail {
namespace {

constexpr char kEsc = '\x1B';

// Mail names a few charsets differently from glibc iconv, and labels CP932
// and its EUC relative with the names of their stricter ancestors; reading
// them as the supersets keeps NEC and IBM extension characters (①, ㈱).
// Which names those are is the one table in jtext that the body conversion
// reads too.
std::string IconvName(std::string_view mimeName) {
    switch (jtext::CharsetFamilyOf(mimeName)) {
        case jtext::CharsetFamily::kShiftJis:
            return "CP932";
        case jtext::CharsetFamily::kEucJp:
            return "EUC-JP-MS";
        default:
            break;
    }
    if (AsciiLower(mimeName) == "unicode-1-1-utf-7") {
        return "UTF-7";
    }
    return std::string(mimeName);
}

// Every "iso-2022-jp..." label, the -1, -2 and -3 extensions included, is
// read by the decoder below, which carries a character across encoded words;
// other names of the code in the table (csiso2022jp) go to iconv.
bool IsIso2022Jp(std::string_view charset) {
    return AsciiLower(charset).starts_with("iso-2022-jp");
}

struct EncodedWord {
    std::size_t length = 0;  // of the whole "=?...?=" text
    std::string charset;
    std::string bytes;  // transfer-decoded, still in `charset`
};

// ISO-2022-JP to Shift_JIS, one piece after another: the shift state and a
// pair's first byte carry over from one piece to the next.
//
// There is a second ISO-2022-JP decoder, jtext::JisToSjis, behind the body
// conversion. A header needs what that one does not do: the state goes on
// from one encoded word into the next (mailers split a character between
// words), a line end returns to ASCII (RFC 1468), ESC ( I gives half-width
// katakana, and an escape it does not know leaves the mode alone. The body
// decoder takes a whole text at once into an output bounded by its size, and
// reads any three bytes from ESC as a mode change by the second byte alone;
// the body's code detection and its tests are built on that reading.
class Iso2022JpDecoder {
public:
    void Feed(std::string_view text, std::string& out) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (b == kEsc && i + 2 < text.size()) {
                Escape(text.substr(i + 1, 2));
                i += 2;
            } else if (b == '\r' || b == '\n') {
                // A line end returns to ASCII (RFC 1468) and is kept.
                mode_ = mode_ == Mode::kDouble ? Mode::kAscii : mode_;
                lead_.reset();
                out += static_cast<char>(b);
            } else if (mode_ == Mode::kDouble) {
                if (!lead_) {
                    lead_ = b;
                    continue;
                }
                const auto pair = jtext::JisPairToSjis(*lead_, b);
                out += static_cast<char>(pair.first);
                out += static_cast<char>(pair.second);
                lead_.reset();
            } else if (mode_ == Mode::kKana && b >= 0x21 && b <= 0x5F) {
                out += static_cast<char>(b + 0x80);
            } else {
                out += static_cast<char>(b);
            }
        }
    }

private:
    enum class Mode { kAscii, kDouble, kKana };

    void Escape(std::string_view sequence) {
        lead_.reset();
        if (sequence == "$B" || sequence == "$@") {
            mode_ = Mode::kDouble;
        } else if (sequence == "(B" || sequence == "(J") {
            mode_ = Mode::kAscii;
        } else if (sequence == "(I") {
            mode_ = Mode::kKana;
        }
    }

    Mode mode_ = Mode::kAscii;
    std::optional<unsigned char> lead_;  // first byte of a pair still waiting for its second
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
    return EncodedWord{end + 2, std::string(charset), std::move(*bytes)};
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

std::string Iso2022JpToSjis(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Iso2022JpDecoder().Feed(text, out);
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
    // Some mailers (Exchange 2007) split ISO-2022-JP text between adjacent
    // encoded words in the middle of a character; the decoder of the word
    // before goes on into the next one when only blanks stand between them.
    std::optional<Iso2022JpDecoder> jis;
    std::size_t i = 0;
    while (i < value.size()) {
        const auto start = value.find("=?", i);
        if (start == std::string_view::npos) {
            break;
        }
        const std::string_view between = value.substr(i, start - i);
        out.append(between);
        if (!IsBlank(between)) {
            jis.reset();
        }
        const auto word = ReadEncodedWord(value.substr(start));
        if (word && IsIso2022Jp(word->charset)) {
            if (!jis) {
                jis.emplace();
            }
            jis->Feed(word->bytes, out);
            i = start + word->length;
            continue;
        }
        jis.reset();
        const auto decoded = word ? CharsetToSjis(word->bytes, word->charset) : std::nullopt;
        if (decoded) {
            out += *decoded;
            i = start + word->length;
        } else {
            out += "=?";  // not a word, or one we cannot decode: as written
            i = start + 2;
        }
    }
    out.append(value.substr(std::min(i, value.size())));
    return out;
}

std::string OneLine(std::string text) {
    // A line break would end the header or the line of a data file; a NUL
    // would cut the text where it is handed on as a C string. Every other
    // byte is the sender's own: a tab, for one, is part of the subject that
    // notifications, forwards, log lines and the processed-message key hold.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return text;
}

}  // namespace mail
