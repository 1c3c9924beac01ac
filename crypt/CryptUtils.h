#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cipher {

// A broken precondition of the cipher framework (a length that is not a whole
// number of blocks, a padding count outside the block) or a failed self-check.
class AssertionFailure : public std::runtime_error {
public:
    explicit AssertionFailure(const std::string& what)
        : std::runtime_error("Assertion failure: " + what) {}
};

// Padding that cannot be recognised after decrypting.
class CryptError : public std::runtime_error {
public:
    CryptError() : std::runtime_error("Crypt Error") {}
};

// A block cipher. Blocks go through LoadBlock, then EncipherBlock or
// DecipherBlock in place, then StoreBlock in place. The "loaded form" is
// whatever the cipher computes on; it occupies the block's own bytes. Every
// operation reads BlockSize() bytes at src and writes BlockSize() bytes at dst,
// and src may equal dst. The virtual operations are declared in their fixed
// slot order.
class TCipher {
public:
    TCipher() = default;
    virtual ~TCipher() = default;
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    [[nodiscard]] virtual std::string CipherName() const = 0;
    [[nodiscard]] virtual std::size_t BlockSize() const = 0;
    // The base cipher has no key; it accepts any.
    virtual void SetKey(const std::uint8_t* keyData, std::size_t keyLength);
    virtual void EncipherBlock(const std::uint8_t* src, std::uint8_t* dst) const = 0;
    virtual void DecipherBlock(const std::uint8_t* src, std::uint8_t* dst) const = 0;
    // The base cipher's loaded form is the bytes themselves.
    virtual void StoreBlock(const std::uint8_t* src, std::uint8_t* dst) const;
    virtual void LoadBlock(const std::uint8_t* src, std::uint8_t* dst) const;
};

// How the last block of a plain text is filled up, and the fill recognised
// again after decrypting.
enum TPaddingMode : std::uint8_t {
    padPKCS5 = 0,    // n bytes of value n
    padISO7816 = 1,  // 0x80, then zeros
    padZeros = 2,    // zeros; trailing zeros of the text go with them
    padSpaces = 3,   // 0x20 bytes; trailing spaces of the text go with them
    padNone = 4,     // nothing: lengths must be whole blocks
};

// A block cipher run in a mode of operation, with an initialisation vector and
// a padding mode. Every Encrypt and Decrypt starts again from the vector, so
// one object can do several operations in a row.
//
// The cipher is either handed over (std::unique_ptr: OwnsCipher, freed with
// this object) or borrowed (reference: the caller keeps it alive). Either way
// the constructor keys it. The vector copy is BlockSize() bytes: the first
// bytes of `iv`, zeros after a shorter one. The virtual operations are
// declared in their fixed slot order.
class TCrypt {
public:
    TCrypt(std::string_view keyText, std::unique_ptr<TCipher> cipher,
           std::span<const std::uint8_t> iv, TPaddingMode padding);
    TCrypt(std::string_view keyText, TCipher& cipher, std::span<const std::uint8_t> iv,
           TPaddingMode padding);
    TCrypt(std::span<const std::uint8_t> keyData, std::unique_ptr<TCipher> cipher,
           std::span<const std::uint8_t> iv, TPaddingMode padding);
    TCrypt(std::span<const std::uint8_t> keyData, TCipher& cipher, std::span<const std::uint8_t> iv,
           TPaddingMode padding);
    virtual ~TCrypt() = default;
    TCrypt(const TCrypt&) = delete;
    TCrypt& operator=(const TCrypt&) = delete;

    [[nodiscard]] std::size_t BlockSize() const { return iv_.size(); }
    [[nodiscard]] TPaddingMode PaddingMode() const { return paddingMode_; }
    [[nodiscard]] bool OwnsCipher() const { return ownedCipher_ != nullptr; }

    // Bytes Encrypt writes for `length` input bytes: the size of the output
    // buffer that Encrypt and Decrypt need.
    [[nodiscard]] std::size_t OutputSize(std::size_t length) const;

    // Encrypts `length` bytes at src into dst (OutputSize(length) bytes; may be
    // src) and returns the number of bytes written. Under padNone a length
    // that is not a whole number of blocks raises AssertionFailure.
    [[nodiscard]] std::size_t Encrypt(const std::uint8_t* src, std::uint8_t* dst,
                                      std::size_t length);

    // Decrypts `length` bytes at src into dst (may be src) and returns the
    // length of the plain text: `length` minus the fill measured in the last
    // block. Under padPKCS5 the fill is the last byte's value unchecked, so the
    // result can be negative; callers must clamp it. A length that is not a
    // whole number of blocks raises AssertionFailure; malformed padISO7816
    // fill raises CryptError.
    [[nodiscard]] std::ptrdiff_t Decrypt(const std::uint8_t* src, std::uint8_t* dst,
                                         std::size_t length);

protected:
    virtual void EncryptBlock(const std::uint8_t* src, std::uint8_t* dst) = 0;
    virtual void DecryptBlock(const std::uint8_t* src, std::uint8_t* dst) = 0;
    virtual void BeginEncrypt();
    virtual void BeginDecrypt();

public:
    // Adding: fills buffer[count .. BlockSize()) and returns the fill length
    // n = BlockSize() - count (count must be below BlockSize()). Measuring:
    // returns the length of the fill at the end of the `count`-byte block at
    // buffer. padNone returns 0 both ways.
    virtual std::size_t PadBlock(std::uint8_t* buffer, std::size_t count, bool adding);

protected:
    [[nodiscard]] TCipher& Cipher() { return *cipher_; }
    [[nodiscard]] std::span<std::uint8_t> Feedback() { return feedback_; }
    [[nodiscard]] std::span<std::uint8_t> Scratch() { return scratch_; }

private:
    TCrypt(std::span<const std::uint8_t> keyData, TCipher* borrowedCipher,
           std::unique_ptr<TCipher> ownedCipher, std::span<const std::uint8_t> iv,
           TPaddingMode padding);

    std::size_t AddFill(std::uint8_t* buffer, std::size_t count) const;
    std::size_t MeasureFill(const std::uint8_t* buffer, std::size_t count) const;

    TPaddingMode paddingMode_ = padPKCS5;
    TCipher* cipher_ = nullptr;
    std::vector<std::uint8_t> iv_;
    std::vector<std::uint8_t> feedback_;  // the chaining register
    std::vector<std::uint8_t> scratch_;
    std::unique_ptr<TCipher> ownedCipher_;  // set when this object owns the cipher
};

// Cipher block chaining, the one mode of operation.
class TCryptCBC final : public TCrypt {
public:
    using TCrypt::TCrypt;

protected:
    void EncryptBlock(const std::uint8_t* src, std::uint8_t* dst) override;
    void DecryptBlock(const std::uint8_t* src, std::uint8_t* dst) override;
};

}  // namespace cipher
