#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cipher {

// The 18 initial P numbers followed by the 4 x 256 initial S-box numbers (S0
// first): the hexadecimal digits of the fractional part of pi.
inline constexpr std::size_t kBlowFishConstantCount = 18 + 4 * 256;
extern const std::array<std::uint32_t, kBlowFishConstantCount> kBlowFishConstants;

}  // namespace cipher
