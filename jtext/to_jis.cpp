#include <cstddef>

#include "jtext/byte_sink.h"
#include "jtext/jconvert.h"
#include "jtext/pair_tables.h"

namespace jtext {
namespace {

constexpr unsigned char kEsc = 0x1B;

// Writes the mode changes of JIS output: ESC $ B into JIS X 0208 and ESC ( J
// back to JIS X 0201-Roman. ESC ( B is never written.
class JisModeWriter {
public:
    explicit JisModeWriter(detail::ByteSink& sink) : sink_(sink) {}

    void EnterDoubleByte() {
        if (!doubleByte_) {
            sink_.Put(kEsc, '$', 'B');
            doubleByte_ = true;
        }
    }
    void LeaveDoubleByte() {
        if (doubleByte_) {
            sink_.Put(kEsc, '(', 'J');
            doubleByte_ = false;
        }
    }

private:
    detail::ByteSink& sink_;
    bool doubleByte_ = false;
};

std::size_t ExpectedJisSize(std::size_t inputSize) {
    return inputSize + inputSize / 4 + 8;
}

}  // namespace

std::string SjisToJis(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    {
        detail::ByteSink sink(out, ExpectedJisSize(n));
        JisModeWriter mode(sink);
        std::size_t i = 0;
        while (i < n) {
            sink.Ensure();
            const unsigned char b = p[i];
            if (b < 0x80) {
                mode.LeaveDoubleByte();
                sink.Put(b);
                ++i;
            } else if (IsHalfKana(b)) {
                mode.EnterDoubleByte();
                const HalfKanaJis kana = HalfKanaToJis(b, i + 1 < n ? p[i + 1] : 0);
                sink.Put(kana.jis.first, kana.jis.second);
                i += kana.mergedMark ? 2 : 1;
            } else if (i + 1 < n) {
                mode.EnterDoubleByte();
                const BytePair jis = detail::LookUpSjisToJis(b, p[i + 1]);
                sink.Put(jis.first, jis.second);
                i += 2;
            } else {
                break;  // a lead byte cut off by the end of the text is dropped
            }
        }
        sink.Ensure();
        mode.LeaveDoubleByte();
    }
    return out;
}

// Unlike SjisToJis, a text that ends in a double-byte character is left in
// double-byte mode.
std::string EucToJis(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    {
        detail::ByteSink sink(out, ExpectedJisSize(n));
        JisModeWriter mode(sink);
        std::size_t i = 0;
        while (i < n) {
            sink.Ensure();
            const unsigned char b = p[i];
            if (b < 0x80) {
                mode.LeaveDoubleByte();
                sink.Put(b);
                ++i;
            } else if (b == kEucSingleShift2) {
                if (i + 1 < n && IsHalfKana(p[i + 1])) {
                    mode.EnterDoubleByte();
                    const unsigned char mark =
                        i + 3 < n && p[i + 2] == kEucSingleShift2 ? p[i + 3] : 0;
                    const HalfKanaJis kana = HalfKanaToJis(p[i + 1], mark);
                    sink.Put(kana.jis.first, kana.jis.second);
                    i += kana.mergedMark ? 4 : 2;
                } else {
                    // 0x8E that does not introduce a half-width katakana names
                    // no character: drop it alone and read on from the next byte.
                    ++i;
                }
            } else if (i + 1 < n) {
                mode.EnterDoubleByte();
                sink.Put(b & 0x7F, p[i + 1] & 0x7F);
                i += 2;
            } else {
                break;  // a lead byte cut off by the end of the text is dropped
            }
        }
    }
    return out;
}

}  // namespace jtext
