/*
 * Decodes the four transfer encodings of mail: lenient and strict base64, quoted-printable bodies
 * and the Q encoding of encoded words. Both base64 decoders share one compile-time table that maps
 * each byte to its sextet value or kNotBase64, and feed the values through SextetSink, which packs
 * them into bytes. The quoted-printable and Q decoders work byte by byte and read hex pairs
 * through jtext::AsciiHexValue.
 */
#include "mail/TransferDecoding.h"

#include <array>

#include "jtext/ascii.h"

namespace mail {
namespace {

constexpr int kNotBase64 = -1;

// Every byte outside the 64-character alphabet, '=' included, maps to kNotBase64, so each caller
// must handle padding itself.
constexpr std::array<int, 256> MakeBase64Table() {
    std::array<int, 256> table{};
    table.fill(kNotBase64);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    return table;
}
constexpr auto kBase64 = MakeBase64Table();

// Appends the bytes of base64 sextets, four at a time.
class SextetSink {
public:
    explicit SextetSink(std::string& out) : out_(out) {}
    // A byte is emitted as soon as 8 bits are pending. For "TW", 'T' (19) leaves 6 bits; 'W' (22)
    // makes bits_ 1238 with 12 bits, and (1238 >> 4) & 0xFF is 77, 'M', with 4 bits left. Bits
    // that are left over at the end are dropped. High bits that shift out of bits_ are never
    // needed, because only the low count_ + 8 bits are read.
    void Add(int sextet) {
        bits_ = (bits_ << 6) | static_cast<unsigned>(sextet);
        count_ += 6;
        if (count_ >= 8) {
            count_ -= 8;
            out_ += static_cast<char>((bits_ >> count_) & 0xFF);
        }
    }

private:
    std::string& out_;
    unsigned bits_ = 0;
    int count_ = 0;
};

}  // namespace

std::string DecodeBase64Lenient(std::string_view text) {
    std::string out;
    // Three bytes come from every four characters; skipped line breaks make this an upper bound.
    out.reserve(text.size() / 4 * 3);
    SextetSink sink(out);
    for (const char c : text) {
        // Decoding stops at the first '=' even if data follows it.
        if (c == '=') {
            break;
        }
        const int v = kBase64[static_cast<unsigned char>(c)];
        if (v != kNotBase64) {
            sink.Add(v);
        }
    }
    return out;
}

std::optional<std::string> DecodeBase64Strict(std::string_view text) {
    // The data is the text without its trailing '=' run. "QQ==" gives "QQ" with 2 padding, which
    // decodes to "A". A run of 3 or more '=' is refused, and so is a data length of 1 mod 4, as in
    // "Q", which cannot make a whole byte.
    const auto end = text.find_last_not_of('=');
    const std::string_view data = end == std::string_view::npos ? "" : text.substr(0, end + 1);
    if (text.size() - data.size() > 2 || data.size() % 4 == 1) {
        return std::nullopt;
    }
    std::string out;
    SextetSink sink(out);
    for (const char c : data) {
        const int v = kBase64[static_cast<unsigned char>(c)];
        // An '=' that is not part of the trailing run also lands here.
        if (v == kNotBase64) {
            return std::nullopt;
        }
        sink.Add(v);
    }
    return out;
}

std::string DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // Needs two more characters, so an "=4" at the very end falls through to the soft-break
        // check.
        if (i + 2 < text.size() && jtext::AsciiHexValue(text[i + 1]) >= 0 &&
            jtext::AsciiHexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(jtext::AsciiHexValue(text[i + 1]) * 16 +
                                     jtext::AsciiHexValue(text[i + 2]));
            i += 2;
            continue;
        }
        // Soft line break: "=", optional trailing blanks, then CR LF or LF.
        std::size_t j = i + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) {
            ++j;
        }
        // A break is consumed by leaving i on its last character, because the loop's ++i steps
        // past it.
        if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') {
            i = j + 1;
        } else if (j < text.size() && text[j] == '\n') {
            i = j;
        } else if (j == text.size()) {
            // An '=' followed only by blanks up to the end of the text is dropped along with the
            // blanks.
            i = j;
        } else {
            // Only the '=' is kept here; i is not moved, so the blanks after it are copied on the
            // next turns.
            out += c;
        }
    }
    return out;
}

std::optional<std::string> DecodeQEncoding(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only a literal '_' becomes a space; "=5F" still yields '_' through the hex path.
        if (c == '_') {
            out += ' ';
        } else if (c == '=') {
            // A malformed escape fails the whole word instead of being kept as text.
            if (i + 2 >= text.size() || jtext::AsciiHexValue(text[i + 1]) < 0 ||
                jtext::AsciiHexValue(text[i + 2]) < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(jtext::AsciiHexValue(text[i + 1]) * 16 +
                                     jtext::AsciiHexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace mail
