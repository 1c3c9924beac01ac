#include <cstddef>

#include "jtext/bounded_output.h"
#include "jtext/jconvert.h"
#include "jtext/pair_tables.h"

namespace jtext {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::size_t kEscapeLength = 3;

// Any three bytes that begin with ESC are one escape sequence: '$' selects
// double-byte mode, '(' single-byte mode, anything else keeps the mode. The
// third byte is not examined, so ESC ( B, ESC ( J and ESC ( I all mean
// single-byte and ESC $ B and ESC $ @ both mean double-byte.
void ApplyEscape(const unsigned char* p, std::size_t i, std::size_t n, bool& doubleByte) {
    if (i + 1 < n) {
        if (p[i + 1] == '$') {
            doubleByte = true;
        } else if (p[i + 1] == '(') {
            doubleByte = false;
        }
    }
}

}  // namespace

// Escape sequences and pairs never give more bytes than they have.
//
// The header decoder (mail/HeaderDecoding.cpp) has an ISO-2022-JP decoder of
// its own. This one converts a whole body text at once, as the code detection
// hands it over; the header's carries its state from one encoded word into
// the next, returns to ASCII at a line end and reads ESC ( I as half-width
// katakana. Made one, either would change what the other's mail turns into.
std::string JisToSjis(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    return detail::WriteBounded(n, [&](unsigned char* out) {
        bool doubleByte = false;
        std::size_t i = 0;
        while (i < n) {
            const unsigned char b = p[i];
            if (b == kEsc) {
                ApplyEscape(p, i, n, doubleByte);
                i += kEscapeLength;
            } else if (!doubleByte) {
                *out++ = b;
                ++i;
            } else if (i + 1 < n) {
                const BytePair sjis = detail::LookUpJisToSjis(detail::kJisToSjis, b, p[i + 1]);
                out[0] = sjis.first;
                out[1] = sjis.second;
                out += 2;
                i += 2;
            } else {
                break;  // an odd byte cut off by the end of the text is dropped
            }
        }
        return out;
    });
}

std::string JisToEuc(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Bytes written in double-byte mode since the last escape sequence; when
    // the text ends after an odd number of them, the last is half a character.
    std::size_t doubleBytesWritten = 0;
    std::string out = detail::WriteBounded(n, [&](unsigned char* out) {
        bool doubleByte = false;
        std::size_t i = 0;
        while (i < n) {
            const unsigned char b = p[i];
            if (b == kEsc) {
                ApplyEscape(p, i, n, doubleByte);
                doubleBytesWritten = 0;
                i += kEscapeLength;
                continue;
            }
            if (doubleByte) {
                ++doubleBytesWritten;
                *out++ = b >= 0x21 && b <= 0x7E ? b | 0x80 : b;
            } else {
                *out++ = b;
            }
            ++i;
        }
        return out;
    });
    // A cut-off lead byte is dropped rather than left to pair with whatever
    // the caller appends next.
    if (doubleBytesWritten % 2 == 1 && static_cast<unsigned char>(out.back()) >= 0x80) {
        out.pop_back();
    }
    return out;
}

}  // namespace jtext
