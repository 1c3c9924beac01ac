/*
 * Turns a password into the bytes of the password file and back, using Blowfish in CBC mode with
 * PKCS #5 padding, and reads the vector from its settings text. Encode and Decode each build a
 * fresh TCryptCBC through MakePasswordCrypt, which owns its cipher. Encode also decrypts its own
 * output and throws AssertionFailure if that does not give back the text.
 */
#include "crypt/PasswordCipher.h"

#include <memory>
#include <stdexcept>

#include "crypt/BlowFish.h"
#include "crypt/CryptUtils.h"
#include "jtext/ascii.h"

namespace cipher {

namespace {

TCryptCBC MakePasswordCrypt(std::string_view key, const PasswordIV& iv) {
    if (key.empty()) {
        throw std::invalid_argument(
            "The password key (PasswordKey) is empty; it needs at least one character.");
    }
    return TCryptCBC(key, std::make_unique<TBlowFish>(), iv, padPKCS5);
}

const std::uint8_t* In(std::string_view bytes) {
    return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

std::uint8_t* Out(std::string& bytes) {
    return reinterpret_cast<std::uint8_t*>(bytes.data());
}

}  // namespace

PasswordIV ParsePasswordIV(std::string_view text) {
    const auto malformed = [] {
        return std::invalid_argument(
            "The password vector (PasswordIV) must be 16 hexadecimal digits, such as "
            "a1b2c3d4e5f60718.");
    };
    PasswordIV iv{};
    if (text.size() != iv.size() * 2) {
        throw malformed();
    }
    for (std::size_t i = 0; i < iv.size(); ++i) {
        const int high = jtext::AsciiHexValue(text[2 * i]);
        const int low = jtext::AsciiHexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            throw malformed();
        }
        // Two digits make one byte, high digit first: "a1" gives 10 << 4 | 1 = 0xA1.
        iv[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return iv;
}

std::string Encode(std::string_view text, std::string_view key, const PasswordIV& iv) {
    TCryptCBC crypt = MakePasswordCrypt(key, iv);
    // OutputSize rounds up to whole blocks: 5 bytes need an 8-byte buffer, and the 3 fill bytes
    // each hold 3.
    std::string result(crypt.OutputSize(text.size()), '\0');
    result.resize(crypt.Encrypt(In(text), Out(result), text.size()));

    std::string check = result;
    // The round-trip check decrypts a copy in place, so result is untouched. The same crypt can be
    // reused here because each operation starts again from the vector.
    const std::ptrdiff_t length = crypt.Decrypt(In(check), Out(check), check.size());
    if (length < 0 || std::string_view(check).substr(0, static_cast<std::size_t>(length)) != text) {
        throw AssertionFailure("the encoded password does not decode to the same text");
    }
    return result;
}

std::string Decode(std::string_view bytes, std::string_view key, const PasswordIV& iv) {
    TCryptCBC crypt = MakePasswordCrypt(key, iv);
    std::string result(crypt.OutputSize(bytes.size()), '\0');
    const std::ptrdiff_t length = crypt.Decrypt(In(bytes), Out(result), bytes.size());
    // The PKCS #5 fill is the last byte unchecked, so it can exceed the data.
    if (length <= 0) {
        return {};
    }
    result.resize(static_cast<std::size_t>(length));
    return result;
}

}  // namespace cipher
