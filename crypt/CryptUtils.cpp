/*
 * Chains a block cipher, owned or borrowed, in CBC mode with an IV and a padding mode. Encrypt and
 * Decrypt restart the chain from the IV, pass each whole block to the EncryptBlock or DecryptBlock
 * hook, and add or measure padding in the last block. TCryptCBC's hooks move each block through
 * the cipher's LoadBlock, EncipherBlock or DecipherBlock and StoreBlock, chaining through the
 * shared feedback buffer. TCipher's defaults ignore the key and copy blocks unchanged.
 */
#include "crypt/CryptUtils.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace cipher {

// A cipher that does not override this ignores its key.
void TCipher::SetKey(const std::uint8_t* /*keyData*/, std::size_t /*keyLength*/) {}

// memmove, since callers pass the same buffer as src and dst.
void TCipher::StoreBlock(const std::uint8_t* src, std::uint8_t* dst) const {
    std::memmove(dst, src, BlockSize());
}

void TCipher::LoadBlock(const std::uint8_t* src, std::uint8_t* dst) const {
    std::memmove(dst, src, BlockSize());
}

namespace {

std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

TCrypt::TCrypt(std::string_view keyText, std::unique_ptr<TCipher> cipher,
               std::span<const std::uint8_t> iv, TPaddingMode padding)
    : TCrypt(BytesOf(keyText), std::move(cipher), iv, padding) {}

TCrypt::TCrypt(std::string_view keyText, TCipher& cipher, std::span<const std::uint8_t> iv,
               TPaddingMode padding)
    : TCrypt(BytesOf(keyText), cipher, iv, padding) {}

TCrypt::TCrypt(std::span<const std::uint8_t> keyData, std::unique_ptr<TCipher> cipher,
               std::span<const std::uint8_t> iv, TPaddingMode padding)
    : TCrypt(keyData, nullptr, std::move(cipher), iv, padding) {}

TCrypt::TCrypt(std::span<const std::uint8_t> keyData, TCipher& cipher,
               std::span<const std::uint8_t> iv, TPaddingMode padding)
    : TCrypt(keyData, &cipher, nullptr, iv, padding) {}

// Every public constructor ends here; an owned cipher wins over a borrowed one, and ownedCipher_
// holds it for the life of the TCrypt.
TCrypt::TCrypt(std::span<const std::uint8_t> keyData, TCipher* borrowedCipher,
               std::unique_ptr<TCipher> ownedCipher, std::span<const std::uint8_t> iv,
               TPaddingMode padding)
    : paddingMode_(padding),
      cipher_(ownedCipher ? ownedCipher.get() : borrowedCipher),
      ownedCipher_(std::move(ownedCipher)) {
    if (cipher_ == nullptr) {
        throw std::invalid_argument("No block cipher was given.");
    }
    // padNone is taken as the highest mode; any larger value is refused.
    if (paddingMode_ > padNone) {
        throw std::invalid_argument("Unknown padding mode " + std::to_string(paddingMode_) + ".");
    }
    const std::size_t blockSize = cipher_->BlockSize();
    if (blockSize == 0) {
        throw std::invalid_argument("The block cipher " + cipher_->CipherName() +
                                    " has no block size.");
    }
    cipher_->SetKey(keyData.data(), keyData.size());
    // Every buffer is one block long; a shorter IV is filled out with zeros and a longer one cut:
    // with 8-byte blocks, a 5-byte IV leaves the last 3 bytes zero.
    iv_.assign(blockSize, 0);
    feedback_.assign(blockSize, 0);
    scratch_.assign(blockSize, 0);
    std::copy_n(iv.begin(), std::min(blockSize, iv.size()), iv_.begin());
}

std::size_t TCrypt::OutputSize(std::size_t length) const {
    if (paddingMode_ == padNone) {
        return length;
    }
    // Padded output always grows by 1 to a whole block of bytes: with 8-byte blocks, 13 bytes give
    // 16 and 16 bytes give 24.
    return (length / BlockSize() + 1) * BlockSize();
}

std::size_t TCrypt::Encrypt(const std::uint8_t* src, std::uint8_t* dst, std::size_t length) {
    const std::size_t blockSize = BlockSize();
    if (paddingMode_ == padNone && length % blockSize != 0) {
        throw AssertionFailure("length is not a multiple of the block size");
    }
    BeginEncrypt();
    // With 21 bytes and 8-byte blocks, two whole blocks go through here, then the last 5 bytes are
    // moved into dst, given 3 bytes of fill and enciphered in place; dst must hold
    // OutputSize(length).
    const std::size_t whole = length / blockSize * blockSize;
    for (std::size_t offset = 0; offset < whole; offset += blockSize) {
        EncryptBlock(src + offset, dst + offset);
    }
    if (paddingMode_ != padNone) {
        const std::size_t rest = length - whole;
        std::uint8_t* last = dst + whole;
        // With no rest, the fill takes a whole block, so a reader always finds padding in the last
        // block.
        if (rest > 0) {
            std::memmove(last, src + whole, rest);
        }
        PadBlock(last, rest, true);
        EncryptBlock(last, last);
    }
    return OutputSize(length);
}

std::ptrdiff_t TCrypt::Decrypt(const std::uint8_t* src, std::uint8_t* dst, std::size_t length) {
    const std::size_t blockSize = BlockSize();
    if (length % blockSize != 0) {
        throw AssertionFailure("length is not a multiple of the block size");
    }
    BeginDecrypt();
    for (std::size_t offset = 0; offset < length; offset += blockSize) {
        DecryptBlock(src + offset, dst + offset);
    }
    if (length == 0) {
        return 0;
    }
    // Padding is measured in the last decrypted block only; with padNone MeasureFill returns 0.
    const std::size_t fill = PadBlock(dst + length - blockSize, blockSize, false);
    return static_cast<std::ptrdiff_t>(length) - static_cast<std::ptrdiff_t>(fill);
}

void TCrypt::BeginEncrypt() {
    // Each Encrypt and Decrypt call starts a new chain from the IV, so calls do not depend on
    // earlier ones.
    std::ranges::copy(iv_, feedback_.begin());
}

void TCrypt::BeginDecrypt() {
    std::ranges::copy(iv_, feedback_.begin());
}

std::size_t TCrypt::PadBlock(std::uint8_t* buffer, std::size_t count, bool adding) {
    return adding ? AddFill(buffer, count) : MeasureFill(buffer, count);
}

std::size_t TCrypt::AddFill(std::uint8_t* buffer, std::size_t count) const {
    if (paddingMode_ == padNone) {
        return 0;
    }
    if (count >= BlockSize()) {
        throw AssertionFailure("padding count is not inside the block");
    }
    // For PKCS5, 5 bytes in an 8-byte block get three fill bytes of value 3.
    const std::size_t fill = BlockSize() - count;
    std::uint8_t* begin = buffer + count;
    switch (paddingMode_) {
        case padPKCS5:
            std::fill_n(begin, fill, static_cast<std::uint8_t>(fill));
            break;
        case padISO7816:
            std::fill_n(begin, fill, std::uint8_t{0});
            *begin = 0x80;
            break;
        case padZeros:
            std::fill_n(begin, fill, std::uint8_t{0});
            break;
        case padSpaces:
            std::fill_n(begin, fill, std::uint8_t{0x20});
            break;
        case padNone:
            break;
    }
    return fill;
}

std::size_t TCrypt::MeasureFill(const std::uint8_t* buffer, std::size_t count) const {
    const auto trailing = [&](std::uint8_t value) {
        std::size_t n = 0;
        while (n < count && buffer[count - 1 - n] == value) {
            ++n;
        }
        return n;
    };
    switch (paddingMode_) {
        case padPKCS5:
            // Only the last byte is looked at, so that input of a valid length is
            // never rejected (a file written with another key still decodes).
            return count == 0 ? 0 : buffer[count - 1];
        case padISO7816: {
            const std::size_t zeros = trailing(0x00);
            // A block ending 41 80 00 00 has two trailing zeros with 0x80 before them, giving 3; a
            // block of only zeros, or with another byte before the zeros, raises CryptError.
            if (zeros == count || buffer[count - 1 - zeros] != 0x80) {
                throw CryptError();
            }
            return zeros + 1;
        }
        case padZeros:
            return trailing(0x00);
        case padSpaces:
            return trailing(0x20);
        case padNone:
            break;
    }
    return 0;
}

// The feedback holds the IV or the previous ciphertext block; XORed with the plaintext and
// enciphered, it becomes both the output and the feedback for the next block.
void TCryptCBC::EncryptBlock(const std::uint8_t* src, std::uint8_t* dst) {
    const std::span<std::uint8_t> feedback = Feedback();
    for (std::size_t i = 0; i < feedback.size(); ++i) {
        feedback[i] ^= src[i];
    }
    TCipher& cipher = Cipher();
    cipher.LoadBlock(feedback.data(), feedback.data());
    cipher.EncipherBlock(feedback.data(), feedback.data());
    cipher.StoreBlock(feedback.data(), feedback.data());
    std::ranges::copy(feedback, dst);
}

void TCryptCBC::DecryptBlock(const std::uint8_t* src, std::uint8_t* dst) {
    // The ciphertext block is saved first: it chains into the next block, and
    // dst may overwrite it.
    const std::span<std::uint8_t> scratch = Scratch();
    std::copy_n(src, scratch.size(), scratch.begin());
    TCipher& cipher = Cipher();
    // Deciphered, then XORed with the previous ciphertext block, or with the IV for the first
    // block.
    cipher.LoadBlock(src, dst);
    cipher.DecipherBlock(dst, dst);
    cipher.StoreBlock(dst, dst);
    const std::span<std::uint8_t> feedback = Feedback();
    for (std::size_t i = 0; i < feedback.size(); ++i) {
        dst[i] ^= feedback[i];
    }
    std::ranges::copy(scratch, feedback.begin());
}

}  // namespace cipher
