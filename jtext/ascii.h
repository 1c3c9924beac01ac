#pragma once

#include <string>
#include <string_view>

namespace jtext {

// ASCII case folding for the names of mail syntax, charsets and settings,
// which are case-insensitive in ASCII only. Only 'A'-'Z' change; bytes of
// 0x80 and above pass as they are. The second byte of a Shift_JIS character
// may be a letter (0x83 0x41 is "ア"): a caller whose text holds Shift_JIS
// steps over double-byte characters (IsSjisLeadByte) before folding.
[[nodiscard]] constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of a hexadecimal digit of either case, or -1 for any other byte.
[[nodiscard]] constexpr int AsciiHexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

[[nodiscard]] inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = AsciiLower(c);
    }
    return out;
}

}  // namespace jtext
