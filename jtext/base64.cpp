/*
 * Encodes bytes as standard Base64 text, turning each three input bytes into four characters and
 * padding a short last group with '='.
 */
#include <cstddef>

#include "jtext/jconvert.h"

namespace jtext {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Each byte is widened before it is shifted. For example, 0x4D 0x61 0x6E packs to
        // 0x4D616E, which gives indices 19, 22, 5 and 46, that is "TWFu".
        const unsigned group = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += kAlphabet[(group >> 6) & 0x3F];
        out += kAlphabet[group & 0x3F];
    }
    // One leftover byte gives two characters and "==", and two give three characters and "=", so
    // the output length is always a multiple of four.
    if (n - i == 1) {
        const unsigned group = p[i] << 16;
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += "==";
    } else if (n - i == 2) {
        const unsigned group = (p[i] << 16) | (p[i + 1] << 8);
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += kAlphabet[(group >> 6) & 0x3F];
        out += '=';
    }
    return out;
}

}  // namespace jtext
