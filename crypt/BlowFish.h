#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypt/CryptUtils.h"

namespace cipher {

// The published Blowfish cipher: 64-bit blocks, 16 rounds, a key of 1 or more
// bytes of which the first 72 reach the tables. The loaded form of a block is
// the left and right halves as two native 32-bit numbers; LoadBlock and
// StoreBlock read and write them big-endian, which makes the cipher match the
// published vectors. Not usable before SetKey.
class TBlowFish final : public TCipher {
public:
    static constexpr std::size_t kBlockSize = 8;

    TBlowFish() = default;

    [[nodiscard]] std::string CipherName() const override { return "BlowFish"; }
    [[nodiscard]] std::size_t BlockSize() const override { return kBlockSize; }
    // Starts again from the initial constants, so only the last key counts.
    // An empty key is refused with std::invalid_argument.
    void SetKey(const std::uint8_t* keyData, std::size_t keyLength) override;
    void EncipherBlock(const std::uint8_t* src, std::uint8_t* dst) const override;
    void DecipherBlock(const std::uint8_t* src, std::uint8_t* dst) const override;
    void StoreBlock(const std::uint8_t* src, std::uint8_t* dst) const override;
    void LoadBlock(const std::uint8_t* src, std::uint8_t* dst) const override;

    // True when both objects hold the same P-array and S-boxes.
    [[nodiscard]] bool HasSameTablesAs(const TBlowFish& other) const {
        return p_ == other.p_ && s_ == other.s_;
    }

private:
    static constexpr std::size_t kRounds = 16;

    [[nodiscard]] std::uint32_t Round(std::uint32_t x) const;
    // Both end with the halves exchanged, as the cipher defines.
    void Encipher(std::uint32_t& left, std::uint32_t& right) const;
    void Decipher(std::uint32_t& left, std::uint32_t& right) const;

    std::array<std::uint32_t, kRounds + 2> p_{};
    std::array<std::array<std::uint32_t, 256>, 4> s_{};
};

}  // namespace cipher
