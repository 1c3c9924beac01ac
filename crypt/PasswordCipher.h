#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace cipher {

// The stored password is Blowfish in CBC mode with PKCS #5 padding, keyed with
// the bytes of the PasswordKey setting and chained from the PasswordIV setting.
// A password file can be read only with the key and vector that wrote it.

using PasswordIV = std::array<std::uint8_t, 8>;

// Built-in defaults of the PasswordKey and PasswordIV settings.
inline constexpr std::string_view kDefaultPasswordKey = "Qtrvz907kxpw";
inline constexpr std::string_view kDefaultPasswordIVText = "a1b2c3d4e5f60718";
inline constexpr PasswordIV kDefaultPasswordIV = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};

// The vector from its settings text: exactly 16 hexadecimal digits, either
// case, nothing else. Throws std::invalid_argument otherwise.
[[nodiscard]] PasswordIV ParsePasswordIV(std::string_view text);

// The bytes of the password file for the password `text` (any bytes). The
// result is a whole number of 8-byte blocks, at least one. Throws
// std::invalid_argument for an empty key.
[[nodiscard]] std::string Encode(std::string_view text, std::string_view key, const PasswordIV& iv);

// The password from the bytes of the password file. A length that is not a
// multiple of 8 raises cipher::AssertionFailure; any other input decodes
// without an error (with another key, into other bytes). Throws
// std::invalid_argument for an empty key.
[[nodiscard]] std::string Decode(std::string_view bytes, std::string_view key,
                                 const PasswordIV& iv);

}  // namespace cipher
