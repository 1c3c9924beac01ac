#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jtext::test {

// Reads a file under tests/data byte for byte.
inline std::string ReadTestData(const std::string& relativePath) {
    const std::string path = std::string(VESTREL_TEST_DATA) + "/" + relativePath;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open test data " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// Hex dump used in failure messages, where raw JIS and Shift_JIS bytes are
// unreadable.
inline std::string ToHex(std::string_view bytes) {
    std::string hex;
    char buffer[4];
    for (unsigned char b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", b);
        hex += buffer;
    }
    return hex;
}

// Our JIS output leaves double-byte mode with ESC ( J where other encoders
// write ESC ( B; everything else must match byte for byte.
inline std::string WithRomanReturn(std::string jis) {
    for (std::size_t pos = 0; (pos = jis.find("\x1B(B", pos)) != std::string::npos; pos += 3) {
        jis[pos + 2] = 'J';
    }
    return jis;
}

}  // namespace jtext::test
