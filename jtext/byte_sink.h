#pragma once

#include <cstddef>
#include <string>

namespace jtext::detail {

// Collects output bytes in a small fixed buffer and appends it to the result
// string a block at a time, so the converters' inner loops pay one bounds
// test per character instead of a string growth check per byte.
class ByteSink {
public:
    ByteSink(std::string& out, std::size_t expectedSize) : out_(out) {
        out_.clear();
        out_.reserve(expectedSize);
    }
    ~ByteSink() { Flush(); }
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    // Makes room for up to kMaxPerCall bytes written by the calls that follow.
    void Ensure() {
        if (used_ > kBufferSize - kMaxPerCall) {
            Flush();
        }
    }
    void Put(unsigned char b) { buffer_[used_++] = static_cast<char>(b); }
    void Put(unsigned char a, unsigned char b) {
        buffer_[used_] = static_cast<char>(a);
        buffer_[used_ + 1] = static_cast<char>(b);
        used_ += 2;
    }
    void Put(unsigned char a, unsigned char b, unsigned char c) {
        buffer_[used_] = static_cast<char>(a);
        buffer_[used_ + 1] = static_cast<char>(b);
        buffer_[used_ + 2] = static_cast<char>(c);
        used_ += 3;
    }
    void Flush() {
        out_.append(buffer_, used_);
        used_ = 0;
    }

    // The most bytes one input character may produce: leave one mode, enter
    // the other, write two bytes, and room to spare.
    static constexpr std::size_t kMaxPerCall = 16;

private:
    static constexpr std::size_t kBufferSize = 16 * 1024;
    std::string& out_;
    char buffer_[kBufferSize];
    std::size_t used_ = 0;
};

}  // namespace jtext::detail
