#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "jtext/charset.h"

namespace mail::test {

inline std::string ReadDataFile(const std::string& relative) {
    std::ifstream in(std::string(VESTREL_TEST_DATA) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// UTF-8 text of a test to the Shift_JIS (CP932) the mail layer delivers.
inline std::string Sjis(const std::string& utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "CP932", jtext::kGetaMark);
}

}  // namespace mail::test
