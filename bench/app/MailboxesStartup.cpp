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
#include <string>
#include <vector>

#include "app/VestrelMain.h"
#include "bench/app/MailboxesBench.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

// The window created (which reads the files) and shown, then the process
// ends at once. A box would be a fault of the working directory, and so
// would a mailbox missing or one without its processed keys: the probe
// fails.
int RunStartupProbe(int argc, char** argv, const char* dir, std::size_t mailboxes) {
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
    bool complete = window.MailboxCount() == mailboxes;
    for (std::size_t i = 0; complete && i < mailboxes; ++i) {
        complete = window.Mailbox(i).watch.SendList().Size() > 0;
    }
    std::_Exit(complete ? 0 : 3);
}

namespace {

StartupFigures RunProbe(const char* self, const fs::path& dir, std::size_t mailboxes) {
    const std::string count = std::to_string(mailboxes);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(self, self, kProbeFlag, dir.c_str(), count.c_str(), static_cast<char*>(nullptr));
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
// fast. The directories take turns, so that a busy stretch falls on each.
std::vector<StartupFigures> MeasureStartup(const char* self,
                                           const std::vector<StartupDirectory>& dirs, int rounds) {
    std::vector<std::vector<StartupFigures>> starts(dirs.size());
    for (int i = 0; i < rounds; ++i) {
        for (std::size_t d = 0; d < dirs.size(); ++d) {
            starts[d].push_back(RunProbe(self, dirs[d].path, dirs[d].mailboxes));
        }
    }
    std::vector<StartupFigures> medians;
    for (const auto& figures : starts) {
        const auto median = [&figures](double StartupFigures::*figure) {
            std::vector<double> values;
            for (const StartupFigures& start : figures) {
                values.push_back(start.*figure);
            }
            return Median(std::move(values));
        };
        medians.push_back({median(&StartupFigures::ms), median(&StartupFigures::cpuMs),
                           median(&StartupFigures::peakMb)});
    }
    return medians;
}
