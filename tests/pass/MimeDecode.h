/*
 * Decodes what the program writes into mails so tests can compare it with Shift_JIS literals:
 * Base64 bytes, ISO-2022-JP encoded words in headers, and CR-separated bodies. DecodeJisHeader
 * feeds each word's payload through Base64Decode and then jtext::JisToSjis.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jtext/jconvert.h"

// Reading the mails the program writes, for the tests' own checks.

inline std::string Base64Decode(std::string_view text) {
    std::string out;
    // Holds the pending bits; only the lowest bits+8 are ever read, so older bits shifted past
    // them do not matter.
    unsigned int buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        }
        // Characters outside the alphabet, such as '=' padding and line breaks, are skipped.
        if (value < 0) {
            continue;
        }
        buffer = (buffer << 6) | static_cast<unsigned int>(value);
        bits += 6;
        // A byte is emitted once eight bits are pending. For example, "TQ==" gives 19 then 16,
        // which makes 1232 with 12 bits; 1232 >> 4 is 77, 'M'.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// A header value with its "=?ISO-2022-JP?B?...?=" words decoded to Shift_JIS.
// Whitespace between two adjacent encoded words is dropped (RFC 2047).
inline std::string DecodeJisHeader(std::string_view value) {
    constexpr std::string_view kOpen = "=?ISO-2022-JP?B?";
    std::string out;
    std::string pendingGap;
    bool afterWord = false;
    std::size_t pos = 0;
    while (pos < value.size()) {
        const std::size_t open = value.find(kOpen, pos);
        const std::size_t close =
            open == std::string_view::npos ? open : value.find("?=", open + kOpen.size());
        // With no opening marker, or one that is never closed, the rest is copied as it stands.
        if (close == std::string_view::npos) {
            out.append(value.substr(pos));
            break;
        }
        const std::string_view gap = value.substr(pos, open - pos);
        // Only a blank gap after a decoded word is dropped; text before the first word, and any
        // gap with other characters, is kept.
        if (!(afterWord && gap.find_first_not_of(" \t\r\n") == std::string_view::npos)) {
            out.append(gap);
        }
        const std::string_view payload =
            value.substr(open + kOpen.size(), close - open - kOpen.size());
        out += jtext::JisToSjis(Base64Decode(payload));
        afterWord = true;
        // Skips the closing "?=" so the next search starts after this word.
        pos = close + 2;
    }
    return out;
}

// `text` split at every CR; a break at the very end adds no further line.
inline std::vector<std::string> SplitAtCr(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t brk = text.find('\r', pos);
        if (brk == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, brk - pos));
        // Moving past the CR means "a\r\r" yields "a" and "", but "a\r" yields only "a".
        pos = brk + 1;
    }
    return lines;
}
