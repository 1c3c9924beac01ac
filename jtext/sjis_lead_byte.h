#pragma once

namespace jtext {

// The code page 932 lead-byte test: the first byte of a double-byte
// Shift_JIS character. Half-width katakana (0xA1-0xDF) are single bytes.
[[nodiscard]] constexpr bool IsSjisLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

[[nodiscard]] constexpr bool IsSjisLeadByte(char b) {
    return IsSjisLeadByte(static_cast<unsigned char>(b));
}

}  // namespace jtext
