#pragma once

#include <string>
#include <string_view>

#include "jtext/half_kana.h"
#include "jtext/jis_pair.h"

namespace jtext {

// Code numbers shared by DetectJCode (its result) and ConvertJCode (its
// target). The numeric values are part of the interface.
enum JCode : int {
    kJCodeUnknown = 0,    // nothing decided: no telling byte, or empty
    kJCodeBinary = 1,     // non-text data: a byte 0x00-0x07 or 0xFF
    kJCodeJis = 2,        // JIS announced by ESC $ B
    kJCodeJis78 = 3,      // JIS announced by ESC $ @
    kJCodeEuc = 4,        // EUC-JP
    kJCodeSjis = 5,       // Shift_JIS
    kJCodeEucOrSjis = 6,  // EUC-JP or Shift_JIS, undecided
};

// Guesses which Japanese encoding `text` is in. The earliest telling byte
// decides; the last byte of the text is never looked at on its own.
[[nodiscard]] JCode DetectJCode(std::string_view text);

// Detects the encoding of `text` and converts it to `target` (2 JIS, 4 EUC-JP
// or 5 Shift_JIS). Any other target, an undecided or non-text input, and an
// input already in the target come back unchanged.
[[nodiscard]] std::string ConvertJCode(std::string_view text, int target);

// Whole-text conversions. Each assumes its input is in its source encoding
// and converts byte by byte without testing it; no input makes them fail.
//
// A double-byte character cut off by the end of the text (a final lead byte,
// a final 0x8E, an odd final byte in JIS double-byte mode) is dropped: it
// names no character, and writing it raw would leave a stray 8-bit byte in
// 7-bit output or a lead byte that would swallow whatever is appended next.
//
// The conversions to JIS write ESC $ B to enter and ESC ( J to leave
// double-byte mode, and turn half-width katakana into full-width ones.
[[nodiscard]] std::string SjisToJis(std::string_view text);
[[nodiscard]] std::string EucToJis(std::string_view text);
[[nodiscard]] std::string JisToSjis(std::string_view text);
[[nodiscard]] std::string EucToSjis(std::string_view text);
[[nodiscard]] std::string JisToEuc(std::string_view text);
[[nodiscard]] std::string SjisToEuc(std::string_view text);

// Standard Base64 (RFC 4648) with padding and without line breaks.
[[nodiscard]] std::string Base64Encode(std::string_view bytes);

// Replaces every run of Shift_JIS double-byte characters of a header text by
// one encoded word "=?ISO-2022-JP?B?...?=", leaving single-byte characters
// (half-width katakana included) as they are.
[[nodiscard]] std::string EncodeMimeHeader(std::string_view text);

}  // namespace jtext
