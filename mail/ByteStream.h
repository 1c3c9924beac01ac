#pragma once

#include <cstddef>
#include <string_view>

namespace mail {

// What a wait for incoming bytes ended with.
enum class Readiness {
    Readable,  // bytes are there, or the peer has closed (the read says which)
    TimedOut,
    Woken,  // the wake-up descriptor became readable first
};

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
    // Waits up to `timeoutMs` (0: no limit) until a Read would not wait, or
    // until `wakeFd` (when not -1) becomes readable. A stream that cannot
    // wait (a buffer) is always readable.
    [[nodiscard]] virtual Readiness WaitReadable(int timeoutMs, int wakeFd) {
        (void)timeoutMs;
        (void)wakeFd;
        return Readiness::Readable;
    }
};

}  // namespace mail
