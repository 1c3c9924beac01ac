#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "jtext/jis_pair.h"

namespace jtext {

// Half-width katakana (JIS X 0201, Shift_JIS single bytes 0xA1-0xDF) to the
// JIS X 0208 code of the full-width counterpart.

inline constexpr unsigned char kHalfKanaFirst = 0xA1;
inline constexpr unsigned char kHalfKanaLast = 0xDF;
inline constexpr unsigned char kVoicedMark = 0xDE;      // ﾞ
inline constexpr unsigned char kSemiVoicedMark = 0xDF;  // ﾟ
inline constexpr unsigned char kEucSingleShift2 = 0x8E;

[[nodiscard]] constexpr bool IsHalfKana(unsigned char b) {
    return b >= kHalfKanaFirst && b <= kHalfKanaLast;
}

namespace detail {

// Second JIS byte of each half-width katakana, indexed by byte - 0xA1. The
// first byte is 0x21 (row 1, symbols) for the punctuation, the prolonged
// sound mark and the two voicing marks, and 0x25 (row 5, katakana) otherwise.
inline constexpr std::array<unsigned char, 63> kHalfKanaCell = {
    0x23, 0x56, 0x57, 0x22, 0x26, 0x72, 0x21, 0x23, 0x25, 0x27, 0x29, 0x63, 0x65,  // A1-AD
    0x67, 0x43, 0x3C, 0x22, 0x24, 0x26, 0x28, 0x2A, 0x2B, 0x2D, 0x2F, 0x31, 0x33,  // AE-BA
    0x35, 0x37, 0x39, 0x3B, 0x3D, 0x3F, 0x41, 0x44, 0x46, 0x48, 0x4A, 0x4B, 0x4C,  // BB-C7
    0x4D, 0x4E, 0x4F, 0x52, 0x55, 0x58, 0x5B, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x64,  // C8-D4
    0x66, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x73, 0x2B, 0x2C,              // D5-DF
};

[[nodiscard]] constexpr bool IsSymbolRowKana(unsigned char kana) {
    return kana <= 0xA5 || kana == 0xB0 || kana >= kVoicedMark;
}

}  // namespace detail

// One converted half-width katakana and whether the mark after it was merged.
struct HalfKanaJis {
    BytePair jis;
    bool mergedMark = false;
};

// `kana` must be 0xA1-0xDF; `next` is the byte that follows it (any value,
// 0 when there is none). ｳ, ｶ-ﾄ and ﾊ-ﾎ followed by ﾞ, and ﾊ-ﾎ followed by ﾟ,
// become one voiced character.
[[nodiscard]] constexpr HalfKanaJis HalfKanaToJis(unsigned char kana, unsigned char next) {
    const unsigned char cell = detail::kHalfKanaCell[kana - kHalfKanaFirst];
    const unsigned char row = detail::IsSymbolRowKana(kana) ? 0x21 : 0x25;
    if (next == kVoicedMark) {
        if (kana == 0xB3) {
            return {{0x25, 0x74}, true};  // ｳﾞ is ヴ, which is not next to ウ
        }
        if ((kana >= 0xB6 && kana <= 0xC4) || (kana >= 0xCA && kana <= 0xCE)) {
            return {{row, static_cast<unsigned char>(cell + 1)}, true};
        }
    } else if (next == kSemiVoicedMark && kana >= 0xCA && kana <= 0xCE) {
        return {{row, static_cast<unsigned char>(cell + 2)}, true};
    }
    return {{row, cell}, false};
}

// Result of converting the half-width katakana at a position of a text.
struct KanaToJisResult {
    BytePair jis;
    std::size_t next = 0;  // position after the consumed bytes (and merged mark)
};

// Shift_JIS: the katakana is the byte at `pos` (0-based); a directly
// following ﾞ or ﾟ byte is merged where a voiced form exists. Gives nothing
// when `pos` does not hold a half-width katakana.
[[nodiscard]] std::optional<KanaToJisResult> SjisKanaToJis(std::string_view text, std::size_t pos);

// EUC-JP: the katakana is the two bytes 0x8E, kana at `pos`; a directly
// following 0x8E 0xDE or 0x8E 0xDF is merged. Gives nothing when `pos` does
// not start such a pair.
[[nodiscard]] std::optional<KanaToJisResult> EucKanaToJis(std::string_view text, std::size_t pos);

}  // namespace jtext
