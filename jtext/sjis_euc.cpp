#include <cstddef>

#include "jtext/byte_sink.h"
#include "jtext/jconvert.h"

namespace jtext {

// Half-width katakana stay half-width in both directions (0x8E, kana in
// EUC-JP; the kana byte alone in Shift_JIS).

std::string EucToSjis(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    {
        detail::ByteSink sink(out, n);
        std::size_t i = 0;
        while (i < n) {
            sink.Ensure();
            const unsigned char b = p[i];
            if (b <= 0x80 || b == 0xFF) {
                sink.Put(b);
                ++i;
            } else if (i + 1 >= n) {
                break;  // a lead byte or 0x8E cut off by the end of the text is dropped
            } else if (b == kEucSingleShift2) {
                sink.Put(p[i + 1]);
                i += 2;
            } else {
                const BytePair sjis = JisPairToSjis(b & 0x7F, p[i + 1] & 0x7F);
                sink.Put(sjis.first, sjis.second);
                i += 2;
            }
        }
    }
    return out;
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
                const BytePair jis = SjisPairToJis(b, p[i + 1]);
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
