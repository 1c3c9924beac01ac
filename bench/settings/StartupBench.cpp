// Start-up of the program to its window shown, with a job log of 200,000
// lines and a processed-message list of 200,000 keys, next to a start-up with
// no data files, in the same run. Each start is a fresh process (this program
// started again with --probe), so the time includes the application's set-up
// and the peak memory is that process's own.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/VestrelMain.h"
#include "jtext/charset.h"
#include "platform/MessageBox.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 200000;
constexpr char kProbeFlag[] = "--probe";

// The probe: the window created (which loads the files) and shown, then the
// process ends at once. The warning about the long list is answered.
int Probe(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fs::current_path(argv[2]);
    QApplication app(argc, argv);
    msgbox::SetResponder([](const msgbox::Shown& box) { return box.buttons.front(); });
    TfrmVestrelMain window;
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    std::_Exit(0);
}

std::string Sjis(const std::string& utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "CP932", "?");
}

void WriteLargeFiles(const fs::path& dir) {
    std::ofstream log(dir / "JOBLOG.txt", std::ios::binary);
    std::ofstream keys(dir / "SENDLIST.txt", std::ios::binary);
    const std::string notified = Sjis("通知しました　件名:お知らせ 第");
    const std::string subject = Sjis("月次報告書の送付について 第");
    for (int i = 0; i < kLines; ++i) {
        const std::string n = std::to_string(i);
        log << "26/12/15 09:" << (i / 60) % 60 << ":" << i % 60 << " [" << notified << n
            << Sjis("号") << "]\r\n";
        keys << "2026121509" << 1000 + i % 9000 << subject << n << Sjis("号") << "\r\n";
    }
}

struct Start {
    double seconds = 0;     // wall time from the start of the process to its end
    double cpuSeconds = 0;  // user and system time of the process
    long peakKilobytes = 0;
};

Start RunProbe(const char* self, const fs::path& dir) {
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
        throw std::runtime_error("the probe failed");
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    const auto cpu = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {elapsed.count(), cpu(usage.ru_utime) + cpu(usage.ru_stime), usage.ru_maxrss};
}

struct Figures {
    Start empty;
    Start large;
};

void Measure(benchmark::State& state, const char* self, const fs::path& dir, Start& figure) {
    Start total;
    for (auto _ : state) {
        const Start start = RunProbe(self, dir);
        state.SetIterationTime(start.seconds);
        total.seconds += start.seconds;
        total.cpuSeconds += start.cpuSeconds;
        figure.peakKilobytes = std::max(figure.peakKilobytes, start.peakKilobytes);
    }
    figure.seconds = total.seconds / static_cast<double>(state.iterations());
    figure.cpuSeconds = total.cpuSeconds / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = figure.cpuSeconds * 1000;
    state.counters["peak_MB"] = static_cast<double>(figure.peakKilobytes) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kProbeFlag) {
        return Probe(argc, argv);
    }
    const fs::path root =
        fs::temp_directory_path() / ("vestrel-bench-" + std::to_string(::getpid()));
    const fs::path empty = root / "empty";
    const fs::path large = root / "large";
    fs::create_directories(empty);
    fs::create_directories(large);
    WriteLargeFiles(large);

    Figures figures;
    const char* self = argv[0];
    benchmark::RegisterBenchmark(
        "StartupWithoutFiles",
        [&](benchmark::State& state) { Measure(state, self, empty, figures.empty); })
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "StartupWith200000LinesAndKeys",
        [&](benchmark::State& state) { Measure(state, self, large, figures.large); })
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(root);

    // Wall time counts the waits of a busy machine too; the processor time
    // of the process is the steadier figure.
    std::printf(
        "start-up without files: %.0f ms (cpu %.0f ms), peak %.1f MB\n"
        "start-up with 200,000 log lines and 200,000 keys: %.0f ms (cpu %.0f ms), peak %.1f MB\n"
        "difference: %.0f ms (cpu %.0f ms); goal under 1000 ms. Peak memory goal under 150 MB\n",
        figures.empty.seconds * 1000, figures.empty.cpuSeconds * 1000,
        figures.empty.peakKilobytes / 1024.0, figures.large.seconds * 1000,
        figures.large.cpuSeconds * 1000, figures.large.peakKilobytes / 1024.0,
        (figures.large.seconds - figures.empty.seconds) * 1000,
        (figures.large.cpuSeconds - figures.empty.cpuSeconds) * 1000);
    return 0;
}
