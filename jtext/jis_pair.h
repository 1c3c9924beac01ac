#pragma once

namespace jtext {

// Two bytes of one double-byte character, in whichever encoding the function
// that made it names.
struct BytePair {
    unsigned char first = 0;
    unsigned char second = 0;

    friend constexpr bool operator==(const BytePair&, const BytePair&) = default;
};

// The standard arithmetic between JIS X 0208 row/cell bytes and Shift_JIS
// byte pairs. It is plain byte arithmetic modulo 256 with no range test, so
// malformed input still maps to some pair instead of failing.
[[nodiscard]] constexpr BytePair JisPairToSjis(unsigned char j1, unsigned char j2) {
    const auto s1 = static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 < 0x5F ? 0x70 : 0xB0));
    unsigned char s2 = 0;
    if ((j1 & 1) == 0) {
        s2 = static_cast<unsigned char>(j2 + 0x7E);
    } else {
        s2 = static_cast<unsigned char>(j2 + (j2 < 0x60 ? 0x1F : 0x20));
    }
    return {s1, s2};
}

[[nodiscard]] constexpr BytePair SjisPairToJis(unsigned char s1, unsigned char s2) {
    auto j1 = static_cast<unsigned char>(2 * (s1 - (s1 < 0xA0 ? 0x70 : 0xB0)));
    unsigned char j2 = 0;
    if (s2 >= 0x9F) {
        j2 = static_cast<unsigned char>(s2 - 0x7E);
    } else {
        j1 = static_cast<unsigned char>(j1 - 1);
        j2 = static_cast<unsigned char>(s2 - (s2 < 0x80 ? 0x1F : 0x20));
    }
    return {j1, j2};
}

}  // namespace jtext
