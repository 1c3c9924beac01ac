#pragma once

#include <string>

#include "mail/ByteStream.h"
#include "mail/ConnectionOptions.h"

namespace mail {

// A TCP connection (IPv4 or IPv6, whatever getaddrinfo gives) with the
// connect and read time-outs of ConnectionOptions. While it waits it calls the
// idle callback at least every 100 ms.
class TcpStream final : public ByteStream {
public:
    // Connects; throws MailError when the host is unknown, refuses or does
    // not answer within the connect time-out.
    TcpStream(const std::string& host, int port, ConnectionOptions options);
    ~TcpStream() override;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    [[nodiscard]] std::size_t Read(char* buffer, std::size_t size) override;
    void Write(std::string_view data) override;
    void Close() override;
    // Sends what the socket takes at once, without waiting, and gives how
    // many bytes went; never throws. For a goodbye that must not hold up a
    // close when the peer has stopped reading.
    std::size_t SendNow(std::string_view data) noexcept;
    [[nodiscard]] bool IsOpen() const override { return fd_ >= 0; }
    // Calls the idle callback while it waits, as a read does.
    [[nodiscard]] Readiness WaitReadable(int timeoutMs, int wakeFd) override;

private:
    // Waits until the socket is ready for `events` or the time-out passes.
    [[nodiscard]] bool WaitFor(short events, int timeoutMs);
    [[nodiscard]] std::string Peer() const;

    std::string host_;
    int port_ = 0;
    ConnectionOptions options_;
    int fd_ = -1;
};

}  // namespace mail
