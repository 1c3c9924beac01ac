#pragma once

#include <cstddef>
#include <string_view>

namespace mail {

// A two-way byte stream under a LineConnection: a TCP socket in the program,
// a buffer in the fuzz targets. Failures are MailErrors.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Up to `size` bytes into `buffer`, waiting for at least one; 0 when the
    // peer has closed the stream.
    [[nodiscard]] virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    virtual void Write(std::string_view data) = 0;
    virtual void Close() = 0;
    [[nodiscard]] virtual bool IsOpen() const = 0;
};

}  // namespace mail
