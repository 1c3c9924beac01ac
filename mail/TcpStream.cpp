/*
 * A TCP connection made through a non-blocking socket. Every wait goes through poll in slices,
 * with the idle callback run between slices. The constructor tries each address getaddrinfo
 * returns in turn, under one connect deadline shared by all of them. Read and Write try the system
 * call first and wait only when it would block. SendNow never waits. Close sets fd_ to -1, which
 * Read, Write, WaitReadable and IsOpen all test.
 */
#include "mail/TcpStream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "mail/MailError.h"
#include "mail/ReasonText.h"

namespace mail {
namespace {

using Clock = std::chrono::steady_clock;

// The idle callback runs at least this often while we wait.
constexpr int kIdleSliceMs = 50;

using reason::Detail;
using reason::Duration;
using reason::Then;

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// The next poll's wait: `slice`, cut to what is left before `deadline` when
// the wait is `limited`, and rounded up so that a wait never gives up early;
// nothing once the deadline has passed.
std::optional<int> NextSlice(int slice, bool limited, Clock::time_point deadline) {
    // With no time limit the slice is used as it is: 50 ms with an idle callback, 1000 ms without
    // one.
    if (!limited) {
        return slice;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
        return std::nullopt;
    }
    // Rounding up keeps a remainder such as 0.3 ms as a 1 ms poll rather than a 0 ms one. So with
    // 120 ms left the slice is min(50, 120) = 50, and with 0.3 ms left it is 1.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    return std::min<int>(slice, static_cast<int>(left.count()));
}

}  // namespace

TcpStream::TcpStream(const std::string& host, int port, ConnectionOptions options)
    : host_(host), port_(port), options_(std::move(options)) {
    // Checked before getaddrinfo, which would otherwise take any number as a service string.
    if (port < 1 || port > 65535) {
        throw MailError("ポート番号" + std::to_string(port) + "は使えません (1～65535)");
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        throw MailError(Then("サーバー「" + reason::Utf8Text(host) + "」が見つかりません",
                             Detail(gai_strerror(rc))));
    }
    const std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
    // One deadline for all addresses: time spent on a slow first address is taken from the ones
    // after it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.connectTimeoutMs);
    int lastError = 0;
    for (const addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
        // Non-blocking, so connect returns EINPROGRESS at once and the wait below can be limited
        // and call the idle callback.
        fd_ = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                       ai->ai_protocol);
        if (fd_ < 0) {
            lastError = errno;
            continue;
        }
        // Commands are small writes that the peer answers: held back to be
        // joined with the next write (Nagle), a pipelined run of them would
        // wait for acknowledgements instead of going out at once.
        const int on = 1;
        (void)::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(fd_, ai->ai_addr, ai->ai_addrlen) == 0) {
            return;
        }
        lastError = errno;
        if (lastError == EINPROGRESS) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // WaitFor reads a non-positive time-out as no limit. A deadline that has already
            // passed is therefore sent as 1 ms, not 0. A connectTimeoutMs of 0 or less waits
            // without limit.
            const int waitMs = options_.connectTimeoutMs > 0
                                   ? std::max<int>(1, static_cast<int>(left.count()))
                                   : 0;
            // A time-out ends the whole attempt with an exception; the remaining addresses are not
            // tried.
            if (!WaitFor(POLLOUT, waitMs)) {
                Close();
                throw MailError(Peer() + "への接続が" + Duration(options_.connectTimeoutMs) +
                                "で時間切れになりました");
            }
            socklen_t len = sizeof lastError;
            // After POLLOUT, SO_ERROR holds the result of the connect. A non-zero value closes
            // this socket and moves on to the next address, keeping that error for the final
            // message.
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &lastError, &len) == 0 && lastError == 0) {
                return;
            }
        }
        Close();
    }
    throw MailError(Then(Peer() + "に接続できません", Detail(std::strerror(lastError))));
}

TcpStream::~TcpStream() {
    Close();
}

std::string TcpStream::Peer() const {
    return reason::Utf8Text(host_) + ":" + std::to_string(port_);
}

bool TcpStream::WaitFor(short events, int timeoutMs) {
    // A time-out of 0 or less means no deadline, and NextSlice then never gives up.
    const bool limited = timeoutMs > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto slice = NextSlice(options_.idle ? kIdleSliceMs : 1000, limited, deadline);
        if (!slice) {
            return false;
        }
        pollfd p{fd_, events, 0};
        // A return of 0 means the slice ran out. Both that and EINTR fall through to the idle
        // callback and another slice.
        const int rc = ::poll(&p, 1, *slice);
        if (rc > 0) {
            return true;
        }
        if (rc < 0 && errno != EINTR) {
            return true;  // the read or write that follows reports the error
        }
        if (options_.idle) {
            options_.idle();
        }
    }
}

Readiness TcpStream::WaitReadable(int timeoutMs, int wakeFd) {
    if (fd_ < 0) {
        return Readiness::Readable;  // the read reports the closed connection
    }
    const bool limited = timeoutMs > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto slice = NextSlice(options_.idle ? kIdleSliceMs : 1000, limited, deadline);
        if (!slice) {
            return Readiness::TimedOut;
        }
        // When wakeFd is negative, only the first entry is polled.
        pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int rc = ::poll(p, wakeFd >= 0 ? 2 : 1, *slice);
        // The socket is checked first, so data waiting on it wins over a wake when both are ready.
        // POLLHUP or POLLERR also count as readable, and the read that follows reports them.
        if (rc > 0 && p[0].revents != 0) {
            return Readiness::Readable;
        }
        if (rc > 0 && p[1].revents != 0) {
            return Readiness::Woken;
        }
        if (rc < 0 && errno != EINTR) {
            return Readiness::Readable;  // the read that follows reports the error
        }
        if (options_.idle) {
            options_.idle();
        }
    }
}

std::size_t TcpStream::Read(char* buffer, std::size_t size) {
    if (fd_ < 0) {
        throw MailError(Peer() + "との接続は閉じられています");
    }
    // Try first and wait only when nothing is there: during a long retrieval
    // data is usually waiting, and the poll would be one system call wasted.
    for (;;) {
        // A return of 0 is the peer's orderly close and is passed on as 0 bytes.
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            throw MailError(Then(Peer() + "との接続が切れました", Detail(std::strerror(errno))));
        }
        // EINTR retries the recv at once without waiting. Each wait gets the full read time-out
        // again, so the time-out bounds silence between bytes, not the whole read.
        if (errno != EINTR && !WaitFor(POLLIN, options_.readTimeoutMs)) {
            throw MailError(Peer() + "から" + Duration(options_.readTimeoutMs) +
                            "待っても応答がありません");
        }
    }
}

void TcpStream::Write(std::string_view data) {
    if (fd_ < 0) {
        throw MailError(Peer() + "との接続は閉じられています");
    }
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a write to a connection the peer has closed fail with an error
        // instead of raising SIGPIPE.
        const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // A partial send only shortens `data`, and the rest goes in the next pass.
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Waiting for room to send uses the read time-out; there is no separate write
            // time-out.
            if (!WaitFor(POLLOUT, options_.readTimeoutMs)) {
                throw MailError(Peer() + "への送信が" + Duration(options_.readTimeoutMs) +
                                "で時間切れになりました");
            }
            continue;
        }
        throw MailError(Then(Peer() + "との接続が切れました", Detail(std::strerror(errno))));
    }
}

std::size_t TcpStream::SendNow(std::string_view data) noexcept {
    std::size_t sent = 0;
    // Any result other than progress or EINTR stops the loop, including a full send buffer. The
    // count of bytes sent so far is returned.
    while (fd_ >= 0 && sent < data.size()) {
        const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return sent;
}

void TcpStream::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes Close idempotent. Later reads and writes throw "closed" rather than use a stale
        // descriptor.
        fd_ = -1;
    }
}

}  // namespace mail
