#include <cstddef>

#include "jtext/byte_sink.h"
#include "jtext/jconvert.h"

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

std::string JisToSjis(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    {
        detail::ByteSink sink(out, n);
        bool doubleByte = false;
        std::size_t i = 0;
        while (i < n) {
            sink.Ensure();
            const unsigned char b = p[i];
            if (b == kEsc) {
                ApplyEscape(p, i, n, doubleByte);
                i += kEscapeLength;
            } else if (!doubleByte) {
                sink.Put(b);
                ++i;
            } else if (i + 1 < n) {
                const BytePair sjis = JisPairToSjis(b, p[i + 1]);
                sink.Put(sjis.first, sjis.second);
                i += 2;
            } else {
                break;  // an odd byte cut off by the end of the text is dropped
            }
        }
    }
    return out;
}

std::string JisToEuc(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    // Bytes written in double-byte mode since the last escape sequence; when
    // the text ends after an odd number of them, the last is half a character.
    std::size_t doubleBytesWritten = 0;
    {
        detail::ByteSink sink(out, n);
        bool doubleByte = false;
        std::size_t i = 0;
        while (i < n) {
            sink.Ensure();
            const unsigned char b = p[i];
            if (b == kEsc) {
                ApplyEscape(p, i, n, doubleByte);
                doubleBytesWritten = 0;
                i += kEscapeLength;
                continue;
            }
            if (doubleByte) {
                ++doubleBytesWritten;
                sink.Put(b >= 0x21 && b <= 0x7E ? b | 0x80 : b);
            } else {
                sink.Put(b);
            }
            ++i;
        }
    }
    // A cut-off lead byte is dropped rather than left to pair with whatever
    // the caller appends next.
    if (doubleBytesWritten % 2 == 1 && static_cast<unsigned char>(out.back()) >= 0x80) {
        out.pop_back();
    }
    return out;
}

}  // namespace jtext
