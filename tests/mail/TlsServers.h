/*
 * Starts the Python server script with a fresh temporary directory and keeps the write end of its
 * standard input. The constructor reads one line from the script's stdout: "READY" followed by
 * kind=port words, which fill ports_. Failures never throw; they leave Error() non-empty and
 * Port() returning 0. The query methods read files that the script writes in the directory. The
 * destructor closes stdin, waits up to 10 s before sending SIGKILL, and removes the directory.
 */
#pragma once

// The TLS line servers of tests/servers/tls_line_server.py, started by a test
// process: a test authority, certificates for each case, plain, implicit TLS
// and STARTTLS ports, and the login lines they received in DIR/received.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace mail::test {

// Started once by a test suite; the servers stop when the test process closes
// their standard input, also when it crashes.
class TlsServers {
public:
    using Clock = std::chrono::steady_clock;
    // This limit covers everything the script does before it prints READY, such as making the
    // authority and certificates.
    static constexpr auto kStartLimit = std::chrono::seconds(90);

    TlsServers() {
        // mkdtemp replaces the X's in place, so dirTemplate then holds the directory's real name.
        char dirTemplate[] = "/tmp/vestrel-tls-XXXXXX";
        if (::mkdtemp(dirTemplate) == nullptr) {
            error_ = "mkdtemp failed";
            return;
        }
        dir_ = dirTemplate;
        int in[2];
        int out[2];
        // With O_CLOEXEC set, the child keeps only the two ends that are dup2'd onto its fds 0 and
        // 1.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            error_ = "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string script =
            std::string(VESTREL_TEST_DATA) + "/../servers/tls_line_server.py";
        // posix_spawn does not search PATH, so argv[0] must be the interpreter's full path.
        std::vector<std::string> args = {"/usr/bin/python3", script, dir_};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // The child gets this process's environment as it is now.
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // Once the child's ends are closed here, the child reads EOF only when stdin_ is closed or
        // this process dies.
        stdin_ = in[1];
        if (rc != 0) {
            pid_ = -1;
            ::close(out[0]);
            error_ = "cannot start " + script;
            return;
        }
        // ReadLine waits at most kStartLimit for the READY line.
        const std::string line = ReadLine(out[0], Clock::now() + kStartLimit);
        ::close(out[0]);
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word != "READY") {
            error_ = "the TLS server did not start: \"" + line + "\"";
            return;
        }
        // For example, "READY plain=40001 tls=40002" gives ports_["plain"] = 40001 and
        // ports_["tls"] = 40002.
        while (words >> word) {
            const auto eq = word.find('=');
            ports_[word.substr(0, eq)] = std::stoi(word.substr(eq + 1));
        }
    }

    ~TlsServers() {
        // Closing its standard input is what tells the script to stop.
        if (stdin_ >= 0) {
            ::close(stdin_);
        }
        if (pid_ > 0) {
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            int status = 0;
            // Polls every 20 ms without blocking; the loop ends once waitpid returns the pid or an
            // error.
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!dir_.empty()) {
            std::error_code ignored;
            // The error_code overload keeps remove_all from throwing inside the destructor.
            std::filesystem::remove_all(dir_, ignored);
        }
    }

    TlsServers(const TlsServers&) = delete;
    TlsServers& operator=(const TlsServers&) = delete;

    [[nodiscard]] const std::string& Error() const { return error_; }
    [[nodiscard]] int Port(const std::string& kind) const {
        const auto it = ports_.find(kind);
        // An unknown kind gives port 0.
        return it == ports_.end() ? 0 : it->second;
    }
    [[nodiscard]] std::string File(const std::string& name) const { return dir_ + "/" + name; }

    // "AA:BB:..." of a certificate file, in the words of the openssl command.
    [[nodiscard]] std::string OpensslFingerprint(const std::string& name) const {
        // timeout bounds the openssl run to 30 s, and the quotes keep the path in one word.
        const std::string command =
            "timeout 30 openssl x509 -noout -fingerprint -sha256 -in '" + File(name + ".pem") + "'";
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p) != nullptr) {
                out += buf;
            }
            ::pclose(p);
        }
        // Keeps the text after the first '='. The result is empty if openssl failed or printed no
        // '='.
        const auto eq = out.find('=');
        if (eq == std::string::npos) {
            return {};
        }
        out = out.substr(eq + 1);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out;
    }

    // Waits, at most `limit`, until the events file holds `line`.
    [[nodiscard]] bool WaitForEvent(const std::string& line, std::chrono::seconds limit) const {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            // The file is reopened on every pass, so lines written since the last pass are seen; a
            // missing file reads as empty.
            std::ifstream in(File("events"));
            std::string got;
            while (std::getline(in, got)) {
                if (got == line) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The lines of DIR/received that came from the port `kind`, without its
    // name: "plain CAPA", "tls AUTH PLAIN ...", "closed".
    [[nodiscard]] std::vector<std::string> ReceivedBy(const std::string& kind) const {
        std::vector<std::string> lines;
        std::ifstream in(File("received"));
        std::string line;
        while (std::getline(in, line)) {
            // The trailing space makes "plain" match "plain CAPA" but not a longer kind name; "tls
            // AUTH PLAIN x" becomes "AUTH PLAIN x".
            if (line.starts_with(kind + " ")) {
                lines.push_back(line.substr(kind.size() + 1));
            }
        }
        return lines;
    }

    // Waits, at most `limit`, until the SMTP port `kind` has recorded the end
    // of `sessions` connections in all, so that every line of them is there.
    [[nodiscard]] bool WaitForSessions(const std::string& kind, std::size_t sessions,
                                       std::chrono::seconds limit) const {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            std::size_t closed = 0;
            for (const auto& line : ReceivedBy(kind)) {
                closed += line == "closed" ? 1 : 0;
            }
            // Using >= lets more sessions than asked for still pass.
            if (closed >= sessions) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    // Reads one byte at a time, so nothing after the newline is taken from the pipe. On timeout it
    // returns the partial line with " (timed out)" appended; on EOF or a read error it returns
    // what it has read so far.
    static std::string ReadLine(int fd, Clock::time_point deadline) {
        std::string line;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return line + " (timed out)";
            }
            pollfd p{fd, POLLIN, 0};
            // A poll that times out or fails goes round again, until the remaining time reaches
            // zero.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char c = 0;
            const ssize_t n = ::read(fd, &c, 1);
            if (n <= 0 || c == '\n') {
                return line;
            }
            line += c;
        }
    }

    std::string dir_;
    std::string error_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::map<std::string, int> ports_;
};

}  // namespace mail::test
