#pragma once

#include <cstddef>
#include <string>

namespace jtext::detail {

// For conversions whose output is never longer than `maxSize`: `write` gets
// a buffer of that size, writes through the pointer without bounds tests and
// returns where it stopped.
template <typename Write>
std::string WriteBounded(std::size_t maxSize, Write write) {
    std::string out(maxSize, '\0');
    auto* begin = reinterpret_cast<unsigned char*>(out.data());
    const unsigned char* end = write(begin);
    out.resize(static_cast<std::size_t>(end - begin));
    return out;
}

}  // namespace jtext::detail
