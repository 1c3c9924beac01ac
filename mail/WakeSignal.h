#pragma once

namespace mail {

// A flag that one thread raises to wake another out of a wait on a socket
// (ImapClient::Idle): a pipe whose read end the wait polls beside the
// socket. Wake and Clear may be called from any thread.
class WakeSignal {
public:
    // Throws MailError when the system has no pipe to give.
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Raises the flag; it stays raised until Clear.
    void Wake() const noexcept;
    void Clear() const noexcept;
    [[nodiscard]] bool IsRaised() const noexcept;
    // The descriptor that is readable while the flag is raised.
    [[nodiscard]] int Fd() const noexcept { return read_; }

private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace mail
