/*
 * Runs a scripted fake line-protocol server. The constructor binds a loopback listening socket on
 * a kernel-chosen port and starts a thread running Run, which plays each conversation on one
 * accepted connection, in order, and stops at the first that fails. Session wraps one connection:
 * it buffers received bytes into lines and sends with deadlines, and every wait goes through
 * WaitFor. WaitFor also watches the shared stopping_ flag, so the destructor can end the thread
 * within one poll slice. Client lines and the first failure are shared with the test thread under
 * mutex_, and Finish joins the thread before reading them into a report.
 */
#include "tests/servers/ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace mailtest {
namespace {

using Clock = std::chrono::steady_clock;
// Poll granularity: a set stopping_ flag is noticed within about 20 ms, while long deadlines still
// hold.
constexpr auto kPollSlice = std::chrono::milliseconds(20);

// Waits for `events` on fd until the deadline or until `stopping` is set.
bool WaitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>& stopping) {
    // Returns true on any reported event, including hang-up or error, so the caller's recv or send
    // then sees the close; a poll error or an empty slice just loops until the deadline or stop.
    while (!stopping && Clock::now() < deadline) {
        pollfd p{fd, events, 0};
        if (::poll(&p, 1, static_cast<int>(kPollSlice.count())) > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Copies text, turning a backslash and the next character into one byte; a lone trailing backslash
// is kept, and an unknown escape such as a doubled backslash gives the escaped character itself.
// The x escape needs two more characters after the x, otherwise the x is copied; for example
// backslash, x, 0, a gives byte 0x0a and consumes four input characters.
std::string UnescapeBytes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char e = text[++i];
        if (e == 'r') {
            out += '\r';
        } else if (e == 'n') {
            out += '\n';
        } else if (e == 't') {
            out += '\t';
        } else if (e == 'x' && i + 2 < text.size()) {
            // i is on the x here; the digits are at i+1 and i+2, and after i += 2 the loop's ++i
            // moves past the second digit.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += e;
        }
    }
    return out;
}

// One accepted connection.
class ScriptedServer::Session {
public:
    // Result of ReadLine: a full line, the peer closed with no complete line left in the buffer,
    // or the deadline or stop came first.
    enum class Read { kLine, kClosed, kTimedOut };

    // Takes ownership of fd, closed in the destructor; copying is deleted so the descriptor is
    // closed exactly once. stopping_ refers to the server's flag, which outlives every Session.
    Session(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    ~Session() { ::close(fd_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Serves lines from buffer_ first, so lines already received are returned even after the peer
    // closed. A line ends at LF and a CR before it is dropped, so CR LF and bare LF lines read the
    // same. Bytes after the last LF stay buffered for the next call, and a trailing piece without
    // LF is not returned once closed.
    Read ReadLine(std::string& line, Clock::time_point deadline) {
        for (;;) {
            const auto lf = buffer_.find('\n');
            if (lf != std::string::npos) {
                line = buffer_.substr(0, lf);
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                buffer_.erase(0, lf + 1);
                return Read::kLine;
            }
            if (closed_) {
                return Read::kClosed;
            }
            if (!WaitFor(fd_, POLLIN, deadline, stopping_)) {
                return Read::kTimedOut;
            }
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // Zero (orderly close) and errors both end the stream; the loop then drains what is
            // buffered before reporting kClosed.
            if (n <= 0) {
                closed_ = true;
            } else {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            }
        }
    }

    // Loops over partial sends until every byte is gone; false when the deadline or stop comes
    // first or send fails, as when the client has hung up.
    bool Send(std::string_view data, Clock::time_point deadline) {
        while (!data.empty()) {
            if (!WaitFor(fd_, POLLOUT, deadline, stopping_)) {
                return false;
            }
            // MSG_NOSIGNAL makes a write to a closed connection fail with an error instead of
            // raising SIGPIPE, which would kill the test process.
            const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int fd_;
    const std::atomic<bool>& stopping_;
    std::string buffer_;
    bool closed_ = false;
};

// Single-connection form, delegating to the vector constructor.
ScriptedServer::ScriptedServer(Conversation conversation, ScriptedServerOptions options)
    : ScriptedServer(std::vector<Conversation>{std::move(conversation)}, options) {}

ScriptedServer::ScriptedServer(std::vector<Conversation> conversations,
                               ScriptedServerOptions options)
    : conversations_(std::move(conversations)), options_(options) {
    // Port 0 lets the kernel choose a free port, and getsockname reads back which one it chose.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 8) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Closes a socket already made, since the destructor does not run when the constructor
        // throws.
        if (listenFd_ >= 0) {
            ::close(listenFd_);
        }
        throw std::runtime_error("The scripted server cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    // Started last: Run reads listenFd_ and conversations_, which must be set up before the thread
    // exists.
    thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
    // Makes every WaitFor in the thread return within one poll slice, so the join below is
    // bounded; the listening socket is closed only after the thread no longer uses it.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(listenFd_);
}

void ScriptedServer::Run() {
    // Conversation i is played on the i-th accepted connection; the first failing one ends the run
    // and later ones are not attempted.
    for (std::size_t i = 0; i < conversations_.size() && !stopping_; ++i) {
        if (!PlayConversation(i)) {
            break;
        }
    }
    // Refuse further connections at once rather than leave a client waiting.
    ::shutdown(listenFd_, SHUT_RDWR);
}

// Keeps only the first failure and drops later calls, so the report names the step that broke
// first rather than its fallout.
void ScriptedServer::Fail(std::string text) {
    std::lock_guard lock(mutex_);
    if (failure_.empty()) {
        failure_ = std::move(text);
    }
}

bool ScriptedServer::PlayConversation(std::size_t index) {
    // Prefixes every message, e.g. "connection 1, " for index 0; steps then add text such as step
    // 4 and the step's quoted script line.
    const std::string where = "connection " + std::to_string(index + 1) + ", ";
    if (!WaitFor(listenFd_, POLLIN, Clock::now() + options_.acceptTimeout, stopping_)) {
        Fail(where + "the client never connected");
        return false;
    }
    // A connection is pending, since WaitFor reported the listening socket readable.
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        Fail(where + "accept failed");
        return false;
    }
    // The session closes the connection when this function returns by any path, which is how DROP
    // and failures hang up.
    Session session(fd, stopping_);
    // Lines are recorded under the mutex, since ClientLines may copy them from the test thread at
    // the same time.
    const auto record = [this](const std::string& line) {
        std::lock_guard lock(mutex_);
        clientLines_.push_back(line);
    };
    std::string line;
    for (std::size_t step = 0; step < conversations_[index].size(); ++step) {
        const std::string& s = conversations_[index][step];
        const std::string at = where + "step " + std::to_string(step + 1) + " \"" + s + "\": ";
        // Every prefixed step has a three-character prefix such as "S: "; for DROP or SILENT the
        // argument is unused.
        const std::string arg = s.size() > 3 ? s.substr(3) : "";
        // Each step gets its own deadline, counted from its start.
        const auto lineDeadline = Clock::now() + options_.lineTimeout;
        if (s.starts_with("S: ") || s.starts_with("B: ")) {
            const std::string data = s[0] == 'S' ? arg + "\r\n" : UnescapeBytes(arg);
            if (!session.Send(data, lineDeadline)) {
                Fail(at + "the client hung up before it was sent");
                return false;
            }
        } else if (s.starts_with("C: ") || s.starts_with("C~ ")) {
            // The line is recorded before it is compared, so the transcript shows what the client
            // wrote at the broken step.
            const auto read = session.ReadLine(line, lineDeadline);
            if (read != Session::Read::kLine) {
                Fail(at + (read == Session::Read::kClosed ? "the client hung up instead"
                                                          : "the client sent nothing"));
                return false;
            }
            record(line);
            // s[1] tells the forms apart: ':' for an exact match, '~' for a prefix match.
            if (s[1] == ':' ? line != arg : !line.starts_with(arg)) {
                Fail(at + "the client sent \"" + line + "\"");
                return false;
            }
        } else if (s == "DROP") {
            // Returns without the hang-up check; the session destructor closes the connection.
            return true;
        } else if (s == "SILENT") {
            // With the default 5 s hang-up timeout this waits up to 30 s; it ends on close or
            // timeout and never records a failure.
            const auto deadline = Clock::now() + 6 * options_.hangUpTimeout;
            while (session.ReadLine(line, deadline) == Session::Read::kLine) {
                record(line);
            }
            return true;
        } else if (s.starts_with("PAUSE ")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(s.substr(6))));
        } else if (s.starts_with("HUGE ")) {
            // Sent in blocks of 64 KiB: n = 100000 goes out as 65536 and 34464 bytes, then CR LF.
            const std::string block(64 * 1024, 'x');
            auto left = std::stoul(s.substr(5));
            while (left > 0) {
                const auto n = std::min<std::size_t>(left, block.size());
                if (!session.Send(std::string_view(block).substr(0, n), lineDeadline)) {
                    return true;  // the client gave up reading: what a careful client does
                }
                left -= n;
            }
            (void)session.Send("\r\n", lineDeadline);
        } else {
            Fail(at + "not a step this server knows");
            return false;
        }
    }
    // Every line after the script is recorded and counted as a failure, though only Fail's first
    // message survives. A close is the expected end. A timeout is reported unless the server is
    // stopping, since then the destructor cut the wait short.
    const auto deadline = Clock::now() + options_.hangUpTimeout;
    Session::Read read;
    while ((read = session.ReadLine(line, deadline)) == Session::Read::kLine) {
        record(line);
        Fail(where + "after the last step the client sent \"" + line + "\"");
    }
    if (read == Session::Read::kTimedOut && !stopping_) {
        Fail(where + "the client did not hang up after the last step");
    }
    return true;
}

// Blocks until the thread ends, which each step's deadline bounds; a second call finds the thread
// already joined and builds the same report again.
std::string ScriptedServer::Finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    if (failure_.empty()) {
        return {};
    }
    std::ostringstream report;
    report << failure_ << "\nThe client wrote:\n";
    for (const auto& line : clientLines_) {
        report << "  C: " << line << "\n";
    }
    return report.str();
}

// Returns a copy taken under the mutex, since the server thread may still be appending.
std::vector<std::string> ScriptedServer::ClientLines() const {
    std::lock_guard lock(mutex_);
    return clientLines_;
}

}  // namespace mailtest
