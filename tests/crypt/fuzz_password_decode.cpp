// Decode of arbitrary password files: with the built-in key and vector, and
// with a key and vector taken from the input. Decode may only fail with the
// assertion failure for a length that is not a multiple of 8; what it returns
// is never longer than the file, and Encode of any text decodes back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypt/CryptUtils.h"
#include "crypt/PasswordCipher.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void DecodeChecked(std::string_view file, std::string_view key, const cipher::PasswordIV& iv) {
    try {
        const std::string text = cipher::Decode(file, key, iv);
        Check(file.size() % 8 == 0);
        Check(text.size() <= file.size());
    } catch (const cipher::AssertionFailure&) {
        Check(file.size() % 8 != 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    DecodeChecked(input, cipher::kDefaultPasswordKey, cipher::kDefaultPasswordIV);

    // Layout of the second run: key length byte, key, 8 vector bytes, file.
    if (size < 1) {
        return 0;
    }
    const std::size_t keyLength = data[0] % 80 + 1;
    if (size < 1 + keyLength + 8) {
        return 0;
    }
    const std::string_view key = input.substr(1, keyLength);
    cipher::PasswordIV iv{};
    for (std::size_t i = 0; i < iv.size(); ++i) {
        iv[i] = data[1 + keyLength + i];
    }
    const std::string_view file = input.substr(1 + keyLength + 8);
    DecodeChecked(file, key, iv);
    Check(cipher::Decode(cipher::Encode(file, key, iv), key, iv) == file);
    return 0;
}
