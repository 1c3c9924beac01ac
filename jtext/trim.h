#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "jtext/sjis_lead_byte.h"

namespace jtext {

// Raised by IsSjisTrailByte for a position outside the text.
class IllegalIndex : public std::out_of_range {
public:
    IllegalIndex() : std::out_of_range("Illegal Index") {}
};

// True when the byte at `position` (counted from 1) is the second byte of a
// double-byte character: the lead bytes standing directly before it, counted
// back to the first non-lead byte or the start, are odd in number. Throws
// IllegalIndex when `position` is below 1 or beyond the end.
[[nodiscard]] bool IsSjisTrailByte(std::string_view text, std::size_t position);

// Removes half-width (0x20) and full-width (0x81 0x40) spaces from both ends
// of a Shift_JIS text. A final 0x81 0x40 whose 0x40 is a single '@' after a
// double-byte character ending in 0x81 is not a space and stays.
[[nodiscard]] std::string TrimSjis(std::string_view text);

// `text` without the bytes 0x00 to 0x20 (controls and the half-width space)
// at either end. No byte of a double-byte Shift_JIS character is that low, so
// a full-width space (0x81 0x40) stays and no character is cut in half.
[[nodiscard]] std::string TrimControlBytes(std::string_view text);

}  // namespace jtext
