#pragma once

namespace jtext {

// The code page 932 lead-byte test: the first byte of a double-byte
// Shift_JIS character. Half-width katakana (0xA1-0xDF) are single bytes.
// 0xFD-0xFF begin no character at all (code page 932 leaves them unassigned,
// and glibc iconv refuses them whatever follows), so they are no lead bytes:
// a byte after one of them is read on its own, never as its second half.
[[nodiscard]] constexpr bool IsSjisLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

[[nodiscard]] constexpr bool IsSjisLeadByte(char b) {
    return IsSjisLeadByte(static_cast<unsigned char>(b));
}

// A byte that can stand second in a double-byte character: 0x40-0x7E and
// 0x80-0xFC. Never a quote, a parenthesis or another byte below 0x40.
[[nodiscard]] constexpr bool CanFollowSjisLeadByte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

[[nodiscard]] constexpr bool CanFollowSjisLeadByte(char b) {
    return CanFollowSjisLeadByte(static_cast<unsigned char>(b));
}

}  // namespace jtext
