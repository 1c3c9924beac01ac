#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "mail/ByteStream.h"

namespace mail::test {

// A server's side of a conversation fed from a buffer, in reads of at most
// `chunk` bytes so that lines also arrive split; what the client writes is
// kept. The end of the buffer is the server closing the connection.
class MemoryStream final : public ByteStream {
public:
    MemoryStream(std::string_view input, std::size_t chunk) : input_(input), chunk_(chunk) {}

    [[nodiscard]] std::size_t Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, chunk_, input_.size()});
        std::memcpy(buffer, input_.data(), n);
        input_.remove_prefix(n);
        return n;
    }
    void Write(std::string_view data) override { written_.append(data); }
    void Close() override { open_ = false; }
    [[nodiscard]] bool IsOpen() const override { return open_; }

private:
    std::string_view input_;
    std::size_t chunk_;
    std::string written_;
    bool open_ = true;
};

}  // namespace mail::test
