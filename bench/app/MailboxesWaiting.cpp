// Processor time while every mailbox of the window waits for its next
// check: monitoring, the first checks over, the countdown ticking. The
// interval is longer than the measurement, so no check falls into it.

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

#include "bench/app/MailboxesBench.h"
#include "bench/app/MailboxesWindow.h"

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool AllCounting(BenchWindow& bench) {
    for (std::size_t i = 0; i < bench->MailboxCount(); ++i) {
        if (!bench.Counting(i)) {
            return false;
        }
    }
    return true;
}

}  // namespace

double MeasureWaiting(const std::filesystem::path& dir, int seconds) {
    BenchWindow bench(dir);
    bench.Start();
    if (!SpinUntil([&] { return AllCounting(bench); }, 60'000)) {
        throw std::runtime_error("the first checks did not end");
    }
    for (std::size_t i = 0; i < bench->MailboxCount(); ++i) {
        bench.ThrowIfFailed(i);
    }
    // The reports painted and the logs written before the measurement.
    (void)SpinUntil([] { return false; }, 1000);
    const double cpuAtStart = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The program's own event loop does the waiting, as QApplication::exec
    // does for the window.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = ProcessCpuSeconds() - cpuAtStart;
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    if (!AllCounting(bench)) {
        throw std::runtime_error("a check ran during the measurement");
    }
    return 100.0 * cpu / wallSeconds;
}
