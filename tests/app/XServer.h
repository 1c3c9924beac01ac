#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Fonts.h"
#include "platform/ReportingApplication.h"

// An Xvfb of this test's own, gone with the test even when the test dies.
class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { Stop(); }

    // The display name (":N") once the server accepts connections, or
    // nothing when it did not come up within the deadline.
    std::optional<std::string> Start(int timeoutMs) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            return std::nullopt;
        }
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            fcntl(ready[1], F_SETFD, 0);  // the one descriptor Xvfb keeps
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "800x600x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        if (pid_ < 0) {
            close(ready[0]);
            return std::nullopt;
        }
        // Xvfb writes its display number and a newline once it listens.
        std::string number;
        const QDeadlineTimer deadline(timeoutMs);
        while (number.empty() || number.back() != '\n') {
            pollfd wait{ready[0], POLLIN, 0};
            const int remaining = static_cast<int>(deadline.remainingTime());
            if (remaining <= 0 || poll(&wait, 1, remaining) <= 0) {
                break;
            }
            char c = 0;
            if (read(ready[0], &c, 1) != 1) {
                break;
            }
            number += c;
        }
        close(ready[0]);
        if (number.size() < 2 || number.back() != '\n') {
            return std::nullopt;
        }
        number.pop_back();
        return ":" + number;
    }

    void Stop() {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, SIGTERM);
        const QDeadlineTimer deadline(5000);
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (deadline.hasExpired()) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            usleep(10'000);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// The main of a test on an X server of its own: every test runs on the xcb
// platform there, with the application's display name and fonts as the
// program sets them.
inline int RunTestsOnOwnXServer(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    XServer server;
    const std::optional<std::string> display = server.Start(20000);
    if (!display) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display->c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 1;
    {
        ReportingApplication app(argc, argv);
        QApplication::setApplicationDisplayName(QStringLiteral("オルベリン"));
        fonts::InstallSubstitutions();
        result = RUN_ALL_TESTS();
    }
    server.Stop();
    return result;
}
