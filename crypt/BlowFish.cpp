/*
 * Implements Blowfish on 8-byte blocks: SetKey rebuilds the P-array and S-boxes from the pi
 * constants and the key, Encipher and Decipher run the rounds on two native 32-bit halves, and
 * LoadBlock and StoreBlock convert between big-endian bytes and that loaded form, so a caller
 * loads, enciphers or deciphers, then stores each block.
 */
#include "crypt/BlowFish.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "crypt/BlowFishConstants.h"

namespace cipher {

namespace {

// Most significant byte first: bytes 01 02 03 04 give 0x01020304.
std::uint32_t ReadBigEndian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

void WriteBigEndian(std::uint32_t value, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

// The loaded form: two native numbers in the block's own 8 bytes. memcpy keeps
// this free of alignment and aliasing assumptions.
struct LoadedBlock {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
};

// The whole block is read into a local value before anything is written, so a caller may pass the
// same buffer as src and dst, as the CBC code does.
LoadedBlock ReadLoaded(const std::uint8_t* src) {
    LoadedBlock block;
    std::memcpy(&block.left, src, 4);
    std::memcpy(&block.right, src + 4, 4);
    return block;
}

void WriteLoaded(const LoadedBlock& block, std::uint8_t* dst) {
    std::memcpy(dst, &block.left, 4);
    std::memcpy(dst + 4, &block.right, 4);
}

}  // namespace

void TBlowFish::SetKey(const std::uint8_t* keyData, std::size_t keyLength) {
    if (keyLength == 0) {
        throw std::invalid_argument("The Blowfish key is empty; it needs at least one byte.");
    }
    auto initial = kBlowFishConstants.begin();
    for (auto& p : p_) {
        p = *initial++;
    }
    for (auto& box : s_) {
        for (auto& entry : box) {
            entry = *initial++;
        }
    }

    // The key repeats over the P-array; bytes beyond the 72nd are never reached.
    std::size_t position = 0;
    // Each P entry takes the next four key bytes, first byte highest, wrapping to the start of the
    // key: with a 3-byte key a b c, P0 takes a b c a and P1 takes b c a b.
    for (auto& p : p_) {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            word = word << 8 | keyData[position];
            position = (position + 1) % keyLength;
        }
        p ^= word;
    }

    // A zero block is enciphered again and again, each result replacing the next two table entries
    // and feeding the next encipherment, 9 times for P and 512 times for the S-boxes; the tables
    // change while in use, so this order is part of the cipher.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    for (std::size_t i = 0; i < p_.size(); i += 2) {
        Encipher(left, right);
        p_[i] = left;
        p_[i + 1] = right;
    }
    for (auto& box : s_) {
        for (std::size_t i = 0; i < box.size(); i += 2) {
            Encipher(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

// The four bytes of x, highest first, index S0 to S3; the unsigned additions wrap modulo 2^32.
std::uint32_t TBlowFish::Round(std::uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void TBlowFish::Encipher(std::uint32_t& left, std::uint32_t& right) const {
    left ^= p_[0];
    // Two rounds per step, i = 1, 3, ..., 15, using P1 to P16; P0 and P17 are applied before and
    // after.
    for (std::size_t i = 1; i <= kRounds; i += 2) {
        right ^= Round(left) ^ p_[i];
        left ^= Round(right) ^ p_[i + 1];
    }
    right ^= p_[kRounds + 1];
    std::swap(left, right);
}

void TBlowFish::Decipher(std::uint32_t& left, std::uint32_t& right) const {
    left ^= p_[kRounds + 1];
    // The P entries are used backward, i = 16, 14, ..., 2, and the loop ends before i would go
    // below 2.
    for (std::size_t i = kRounds; i >= 2; i -= 2) {
        right ^= Round(left) ^ p_[i];
        left ^= Round(right) ^ p_[i - 1];
    }
    right ^= p_[0];
    std::swap(left, right);
}

void TBlowFish::EncipherBlock(const std::uint8_t* src, std::uint8_t* dst) const {
    LoadedBlock block = ReadLoaded(src);
    Encipher(block.left, block.right);
    WriteLoaded(block, dst);
}

void TBlowFish::DecipherBlock(const std::uint8_t* src, std::uint8_t* dst) const {
    LoadedBlock block = ReadLoaded(src);
    Decipher(block.left, block.right);
    WriteLoaded(block, dst);
}

void TBlowFish::StoreBlock(const std::uint8_t* src, std::uint8_t* dst) const {
    const LoadedBlock block = ReadLoaded(src);
    WriteBigEndian(block.left, dst);
    WriteBigEndian(block.right, dst + 4);
}

void TBlowFish::LoadBlock(const std::uint8_t* src, std::uint8_t* dst) const {
    const LoadedBlock block{ReadBigEndian(src), ReadBigEndian(src + 4)};
    WriteLoaded(block, dst);
}

}  // namespace cipher
