/*
 * Implements the wake flag as a pipe: Wake writes one byte, Clear reads until the pipe is empty,
 * and IsRaised polls the read end. Both ends are non-blocking, so Wake on a full pipe and Clear on
 * an empty one return at once instead of waiting.
 */
#include "mail/WakeSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mail/MailError.h"
#include "mail/ReasonText.h"

namespace mail {

WakeSignal::WakeSignal() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw MailError(reason::Then("待機を中断する仕組みを用意できません",
                                     reason::Detail(std::strerror(errno))));
    }
    read_ = fds[0];
    write_ = fds[1];
}

WakeSignal::~WakeSignal() {
    ::close(read_);
    ::close(write_);
}

void WakeSignal::Wake() const noexcept {
    const char byte = 1;
    // A full pipe is a raised flag already.
    while (::write(write_, &byte, 1) < 0 && errno == EINTR) {
    }
}

void WakeSignal::Clear() const noexcept {
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(read_, buffer, sizeof buffer);
        // Reads stop on end of file or on any error other than EINTR; EAGAIN means the pipe is
        // empty.
        if (n > 0 || (n < 0 && errno == EINTR)) {
            continue;
        }
        return;
    }
}

bool WakeSignal::IsRaised() const noexcept {
    pollfd p{read_, POLLIN, 0};
    // A zero timeout makes this a check that never waits.
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace mail
