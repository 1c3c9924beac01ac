#pragma once

#include <array>

#include "jtext/jis_pair.h"

namespace jtext::detail {

// The pair arithmetic folded into per-byte tables for the whole-text
// conversions, so their inner loops do lookups instead of range tests. Built
// at compile time from JisPairToSjis and SjisPairToJis, so they cannot drift
// from them.

// JIS row/cell pair to Shift_JIS: the lead byte depends on j1 alone, the
// trail byte on j2 and the parity of j1. Indexed by any byte, so an EUC-JP
// byte indexes the entry of its low seven bits with the top bit ignored.
struct JisToSjisTable {
    std::array<unsigned char, 256> lead{};
    std::array<std::array<unsigned char, 256>, 2> trail{};  // [j1 odd][j2]
};

constexpr JisToSjisTable MakeJisToSjisTable(unsigned char mask) {
    JisToSjisTable table;
    for (int b = 0; b < 256; ++b) {
        const auto masked = static_cast<unsigned char>(b & mask);
        table.lead[b] = JisPairToSjis(masked, 0).first;
        table.trail[0][b] = JisPairToSjis(0x20, masked).second;
        table.trail[1][b] = JisPairToSjis(0x21, masked).second;
    }
    return table;
}

inline constexpr JisToSjisTable kJisToSjis = MakeJisToSjisTable(0xFF);
inline constexpr JisToSjisTable kEucToSjis = MakeJisToSjisTable(0x7F);

// Shift_JIS pair to JIS: j2 depends on s2 alone; j1 is a value of s1, less
// one when s2 is below 0x9F.
struct SjisToJisTable {
    std::array<unsigned char, 256> leadBase{};
    std::array<unsigned char, 256> leadAdjust{};  // 0 or 0xFF (minus one)
    std::array<unsigned char, 256> trail{};
};

constexpr SjisToJisTable MakeSjisToJisTable() {
    SjisToJisTable table;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        table.leadBase[b] = SjisPairToJis(byte, 0x9F).first;
        table.leadAdjust[b] = byte >= 0x9F ? 0 : 0xFF;
        table.trail[b] = SjisPairToJis(0x81, byte).second;
    }
    return table;
}

inline constexpr SjisToJisTable kSjisToJis = MakeSjisToJisTable();

constexpr BytePair LookUpJisToSjis(const JisToSjisTable& table, unsigned char j1,
                                   unsigned char j2) {
    return {table.lead[j1], table.trail[j1 & 1][j2]};
}

constexpr BytePair LookUpSjisToJis(unsigned char s1, unsigned char s2) {
    return {static_cast<unsigned char>(kSjisToJis.leadBase[s1] + kSjisToJis.leadAdjust[s2]),
            kSjisToJis.trail[s2]};
}

}  // namespace jtext::detail
