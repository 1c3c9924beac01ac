#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cipher_test {

using Bytes = std::vector<std::uint8_t>;

// Hex digits to bytes; throws on odd length or a non-hex character.
Bytes FromHex(std::string_view hex);
std::string ToHex(const Bytes& bytes);

// One known answer: `plain` (one or more 8-byte blocks) encrypted block by
// block under `key` gives `cipher`.
struct BlockVector {
    std::string name;  // unique, usable as a test name
    Bytes key;
    Bytes plain;
    Bytes cipher;
};

inline void PrintTo(const BlockVector& v, std::ostream* os) {
    *os << v.name;
}

// Every known answer of the vector files in tests/data/blowfish: the ECB set,
// the variable key length set, the text-key set and Botan's file.
std::vector<BlockVector> LoadBlockVectors();

// The `name value` lines of chaining_vectors.txt, values as bytes.
std::map<std::string, Bytes> LoadChainingValues();

}  // namespace cipher_test
