/*
 * Reads a half-width katakana at a text position, in Shift_JIS or EUC-JP form, converts it with
 * HalfKanaToJis and returns the position after the bytes it used. Any following voicing mark is
 * passed along so that it can be merged.
 */
#include "jtext/half_kana.h"

namespace jtext {
namespace {

unsigned char ByteAt(std::string_view text, std::size_t pos) {
    // A read past the end gives 0, which is no katakana, no 0x8E and no mark, so the callers need
    // no bound checks.
    return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
}

}  // namespace

std::optional<KanaToJisResult> SjisKanaToJis(std::string_view text, std::size_t pos) {
    const unsigned char kana = ByteAt(text, pos);
    if (!IsHalfKana(kana)) {
        return std::nullopt;
    }
    const HalfKanaJis converted = HalfKanaToJis(kana, ByteAt(text, pos + 1));
    return KanaToJisResult{converted.jis, pos + (converted.mergedMark ? 2 : 1)};
}

std::optional<KanaToJisResult> EucKanaToJis(std::string_view text, std::size_t pos) {
    const unsigned char kana = ByteAt(text, pos + 1);
    if (ByteAt(text, pos) != kEucSingleShift2 || !IsHalfKana(kana)) {
        return std::nullopt;
    }
    // For example, 0x8E 0xB6 0x8E 0xDE (ｶﾞ) merges into 0x25 0x2C, and next is pos + 4.
    const unsigned char mark =
        ByteAt(text, pos + 2) == kEucSingleShift2 ? ByteAt(text, pos + 3) : 0;
    const HalfKanaJis converted = HalfKanaToJis(kana, mark);
    return KanaToJisResult{converted.jis, pos + (converted.mergedMark ? 4 : 2)};
}

}  // namespace jtext
