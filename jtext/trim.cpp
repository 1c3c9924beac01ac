/*
 * Trims Shift_JIS text at both ends: spaces with TrimSjis and control bytes with TrimControlBytes.
 * TrimSjis uses IsSjisTrailByte, which counts lead bytes backwards, so that a final 0x40 counts as
 * half of a full-width space only when it really is a trail byte.
 */
#include "jtext/trim.h"

namespace jtext {
namespace {

constexpr char kSpace = ' ';

bool StartsWithFullWidthSpace(std::string_view text) {
    return text.size() >= 2 && text[0] == '\x81' && text[1] == '\x40';
}

bool EndsWithFullWidthSpace(std::string_view text) {
    return text.size() >= 2 && text[text.size() - 2] == '\x81' && text.back() == '\x40';
}

}  // namespace

bool IsSjisTrailByte(std::string_view text, std::size_t position) {
    if (position < 1 || position > text.size()) {
        throw IllegalIndex();
    }
    std::size_t leadBytes = 0;
    // For "\x81\x81\x40" at position 3, two lead bytes are counted, an even number, so the 0x40 is
    // a lone '@'.
    for (std::size_t i = position - 1; i > 0 && IsSjisLeadByte(text[i - 1]); --i) {
        ++leadBytes;
    }
    return leadBytes % 2 == 1;
}

std::string TrimSjis(std::string_view text) {
    while (!text.empty()) {
        if (text.front() == kSpace) {
            text.remove_prefix(1);
        } else if (StartsWithFullWidthSpace(text)) {
            text.remove_prefix(2);
        } else {
            break;
        }
    }
    while (!text.empty()) {
        // A space directly after a lone lead byte counts as that byte's trail byte, so it stays.
        if (IsSjisTrailByte(text, text.size())) {
            if (!EndsWithFullWidthSpace(text)) {
                break;
            }
            text.remove_suffix(2);
        } else if (text.back() == kSpace) {
            text.remove_suffix(1);
        } else {
            break;
        }
    }
    return std::string(text);
}

std::string TrimControlBytes(std::string_view text) {
    auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && isControl(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isControl(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace jtext
