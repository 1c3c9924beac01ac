#pragma once

#include <string>
#include <string_view>

#include "jtext/ascii.h"

namespace mail {

// Small helpers for the ASCII parts of mail syntax. Bytes of 0x80 and above
// pass unchanged, so Shift_JIS or UTF-8 text inside is never altered.

// ASCII lower-casing is shared with the body conversion and the data files;
// its one definition is in jtext.
using jtext::AsciiLower;

[[nodiscard]] inline std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// Without the spaces, tabs, CRs and LFs at both ends.
[[nodiscard]] inline std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace mail
