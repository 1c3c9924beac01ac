#include <cstddef>

#include "jtext/bounded_output.h"
#include "jtext/byte_sink.h"
#include "jtext/jconvert.h"
#include "jtext/pair_tables.h"

namespace jtext {

// Half-width katakana stay half-width in both directions (0x8E, kana in
// EUC-JP; the kana byte alone in Shift_JIS).

// Every input character gives at most as many bytes as it has.
std::string EucToSjis(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    return detail::WriteBounded(n, [&](unsigned char* out) {
        std::size_t i = 0;
        while (i < n) {
            const unsigned char b = p[i];
            if (b <= 0x80 || b == 0xFF) {
                *out++ = b;
                ++i;
            } else if (i + 1 >= n) {
                break;  // a lead byte or 0x8E cut off by the end of the text is dropped
            } else if (b == kEucSingleShift2) {
                *out++ = p[i + 1];
                i += 2;
            } else {
                const BytePair sjis = detail::LookUpJisToSjis(detail::kEucToSjis, b, p[i + 1]);
                out[0] = sjis.first;
                out[1] = sjis.second;
                out += 2;
                i += 2;
            }
        }
        return out;
    });
}

std::string SjisToEuc(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    {
        detail::ByteSink sink(out, n + n / 8 + 8);
        std::size_t i = 0;
        while (i < n) {
            sink.Ensure();
            const unsigned char b = p[i];
            if (b < 0x80) {
                sink.Put(b);
                ++i;
            } else if (IsHalfKana(b)) {
                sink.Put(kEucSingleShift2, b);
                ++i;
            } else if (i + 1 < n) {
                const BytePair jis = detail::LookUpSjisToJis(b, p[i + 1]);
                sink.Put(jis.first | 0x80, jis.second | 0x80);
                i += 2;
            } else {
                break;  // a lead byte cut off by the end of the text is dropped
            }
        }
    }
    return out;
}

}  // namespace jtext
