/*
 * Reads the Blowfish test vector files from the test data directory and turns them into
 * BlockVector entries (name, key, plain, cipher) and a map of named chaining values. Each loader
 * takes the meaningful lines from ReadLines, splits them into fields, checks their count and
 * consistency, and throws runtime_error naming the file and line when a line is malformed. FromHex
 * decodes every field, and the names built here become the gtest parameter names in BlowFishTest.
 * LoadBlockVectors appends the four files in a fixed order.
 */
#include "tests/crypt/BlowFishVectors.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cipher_test {

namespace {

// VESTREL_TEST_DATA is a string literal joined to "/blowfish/" at compile time; file names are
// appended to the result.
const std::string kDataDir = VESTREL_TEST_DATA "/blowfish/";

// The meaningful lines of a vector file (no comments, no blank lines), each
// with its line number.
std::vector<std::pair<int, std::string>> ReadLines(const std::string& fileName) {
    // Binary mode keeps any '\r' so it can be stripped by hand below, and files with CRLF endings
    // parse alike everywhere.
    std::ifstream in(kDataDir + fileName, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + kDataDir + fileName);
    }
    std::vector<std::pair<int, std::string>> lines;
    std::string line;
    // number counts every physical line, skipped ones too, so error messages point at the real
    // line in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Only a '#' in the first column marks a comment.
        if (!line.empty() && line.front() != '#') {
            lines.emplace_back(number, line);
        }
    }
    return lines;
}

// Empty fields are dropped, so a run of separators counts as one: "a  b" gives {"a", "b"}.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, separator)) {
        if (!field.empty()) {
            fields.push_back(field);
        }
    }
    return fields;
}

[[noreturn]] void Malformed(const std::string& fileName, int line) {
    throw std::runtime_error("malformed vector at " + fileName + ":" + std::to_string(line));
}

void LoadEcb(std::vector<BlockVector>& out) {
    for (const auto& [number, line] : ReadLines("ecb_vectors.txt")) {
        const auto f = Split(line, ' ');
        // Three fields: key, plain text, cipher text.
        if (f.size() != 3) {
            Malformed("ecb_vectors.txt", number);
        }
        out.push_back(
            {"ecb_line" + std::to_string(number), FromHex(f[0]), FromHex(f[1]), FromHex(f[2])});
    }
}

void LoadVariableKey(std::vector<BlockVector>& out) {
    for (const auto& [number, line] : ReadLines("variable_key_vectors.txt")) {
        const auto f = Split(line, ' ');
        // Four fields: key length in bytes, key, plain, cipher; a first field of 3 needs a key of
        // six hex digits. stoul throws if that first field is not a number.
        if (f.size() != 4 || FromHex(f[1]).size() != std::stoul(f[0])) {
            Malformed("variable_key_vectors.txt", number);
        }
        out.push_back({"key_of_" + f[0] + "_bytes", FromHex(f[1]), FromHex(f[2]), FromHex(f[3])});
    }
}

void LoadTextKey(std::vector<BlockVector>& out) {
    for (const auto& [number, line] : ReadLines("string_key_vectors.txt")) {
        const auto f = Split(line, '\t');
        // Tab separated because the key is written as text and may hold spaces; the second field
        // must be that text's bytes in hex.
        if (f.size() != 4 || FromHex(f[1]) != Bytes(f[0].begin(), f[0].end())) {
            Malformed("string_key_vectors.txt", number);
        }
        out.push_back({"text_key_line" + std::to_string(number), FromHex(f[1]), FromHex(f[2]),
                       FromHex(f[3])});
    }
}

// Blocks of "Key = ", "In = ", "Out = " lines under a "[Blowfish]" header.
void LoadBotan(std::vector<BlockVector>& out) {
    const std::string fileName = "botan-blowfish.vec";
    BlockVector current;
    // fields is the position in the Key, In, Out triple; each name is accepted only at its own
    // position, so any other order is malformed.
    int fields = 0;
    for (const auto& [number, line] : ReadLines(fileName)) {
        // ReadLines never returns an empty line, so front() is safe; header lines such as
        // "[Blowfish]" are skipped.
        if (line.front() == '[') {
            continue;
        }
        const auto eq = line.find(" = ");
        if (eq == std::string::npos) {
            Malformed(fileName, number);
        }
        const std::string name = line.substr(0, eq);
        const Bytes value = FromHex(line.substr(eq + 3));
        if (name == "Key" && fields == 0) {
            current = {"botan_line" + std::to_string(number), value, {}, {}};
        } else if (name == "In" && fields == 1) {
            current.plain = value;
        } else if (name == "Out" && fields == 2) {
            current.cipher = value;
            out.push_back(current);
        } else {
            Malformed(fileName, number);
        }
        fields = (fields + 1) % 3;
    }
    if (fields != 0) {
        Malformed(fileName, 0);
    }
}

}  // namespace

// Accepts upper or lower case; an odd length or any non-hex character throws with the whole
// string. "0aF3" gives {0x0A, 0xF3}.
Bytes FromHex(std::string_view hex) {
    const auto digit = [&](char c) {
        const std::string digits = "0123456789ABCDEF";
        const auto pos =
            digits.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (pos == std::string::npos) {
            throw std::runtime_error("not hex: " + std::string(hex));
        }
        return static_cast<std::uint8_t>(pos);
    };
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("odd hex length: " + std::string(hex));
    }
    Bytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(digit(hex[i]) << 4 | digit(hex[i + 1])));
    }
    return bytes;
}

// Always writes upper case with two digits per byte, so equal byte strings give equal strings
// however their hex was written.
std::string ToHex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const std::uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

std::vector<BlockVector> LoadBlockVectors() {
    std::vector<BlockVector> vectors;
    LoadEcb(vectors);
    LoadVariableKey(vectors);
    LoadTextKey(vectors);
    LoadBotan(vectors);
    return vectors;
}

// Lines are name and hex value; a repeated name keeps the last value.
std::map<std::string, Bytes> LoadChainingValues() {
    std::map<std::string, Bytes> values;
    for (const auto& [number, line] : ReadLines("chaining_vectors.txt")) {
        const auto f = Split(line, ' ');
        if (f.size() != 2) {
            Malformed("chaining_vectors.txt", number);
        }
        values[f[0]] = FromHex(f[1]);
    }
    return values;
}

}  // namespace cipher_test
