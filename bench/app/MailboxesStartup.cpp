// Start-up of the program to its window shown, each start a fresh process
// (this program started again with the probe's flag), so that the time
// includes the application's set-up and the peak memory is that process's
// own.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "app/VestrelMain.h"
#include "bench/app/MailboxesBench.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

// The window created (which reads the files) and shown, then the process
// ends at once. A box would be a fault of the working directory: the probe
// fails.
int RunStartupProbe(int argc, char** argv, const char* dir) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fs::current_path(dir);
    QApplication app(argc, argv);
    msgbox::SetResponder([](const msgbox::Shown& box) -> QString {
        std::fprintf(stderr, "probe: unexpected box: %s\n", box.text.toStdString().c_str());
        std::_Exit(2);
    });
    TfrmVestrelMain window;
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    std::_Exit(window.MailboxCount() > 0 ? 0 : 3);
}

namespace {

StartupFigures RunProbe(const char* self, const fs::path& dir) {
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(self, self, kProbeFlag, dir.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the start-up probe failed in " + dir.string());
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - begin;
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {elapsed.count(), ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss / 1024.0};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

// The median of each figure: a busy machine makes single starts slow, not
// fast.
StartupFigures MeasureStartup(const char* self, const fs::path& dir, int rounds) {
    std::vector<double> ms;
    std::vector<double> cpuMs;
    std::vector<double> peakMb;
    for (int i = 0; i < rounds; ++i) {
        const StartupFigures start = RunProbe(self, dir);
        ms.push_back(start.ms);
        cpuMs.push_back(start.cpuMs);
        peakMb.push_back(start.peakMb);
    }
    return {Median(ms), Median(cpuMs), Median(peakMb)};
}
