// The window at rest and under a long log:
// - processor time while it waits, in the monitoring loop's waiting state
//   (countdown ticking) and in the pause after a sent mail, each printed as a
//   share of one core, whose reference is the wall time of the same run;
// - one job log line appended to a view of 200,000 lines, next to the same
//   into an empty view.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include "app/VestrelMain.h"
#include "app/WindowControls.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/ReportingApplication.h"

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ReportShare(benchmark::State& state, double cpuSeconds, double wallSeconds) {
    state.SetIterationTime(wallSeconds);
    state.counters["cpu_s"] = cpuSeconds;
    state.counters["one_core_s"] = wallSeconds;
    state.counters["share_of_one_core_%"] = 100.0 * cpuSeconds / wallSeconds;
}

// A window in an empty working directory, with settings that pass the start
// checks and a POP3 port where nothing listens.
struct BenchWindow {
    BenchWindow() {
        QDir::setCurrent(dir.path());
        msgbox::SetResponder([](const msgbox::Shown&) { return msgbox::kYes; });
        window.show();
        window.eSMTP->setText(QStringLiteral("127.0.0.1"));
        window.ePOP3->setText(QStringLiteral("127.0.0.1"));
        window.eID->setText(QStringLiteral("user"));
        window.ePassWord->setText(QStringLiteral("secret"));
        window.eMail->setText(QStringLiteral("me@example.jp"));
        window.eSend1->setText(QStringLiteral("to@example.jp"));
        window.sgeJokenItiran->setCells(0, 1, QStringLiteral("abc"));
        window.JokenCount = 1;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        window_controls::UsePlainConnections(window, probe.serverPort());
    }
    ~BenchWindow() { msgbox::SetResponder({}); }
    QTemporaryDir dir;
    TfrmVestrelMain window;
};

constexpr int kWaitingSeconds = 60;

void BM_WaitingState(benchmark::State& state) {
    BenchWindow bench;
    for (auto _ : state) {
        // The measurement starts a second after the start, when the first
        // pass is over, and ends with the stop a minute later.
        double cpuAtStart = 0;
        QElapsedTimer wall;
        QTimer::singleShot(1000, [&] {
            cpuAtStart = ProcessCpuSeconds();
            wall.start();
        });
        // The program's own event loop does the waiting, as QApplication::exec
        // does for the window.
        QEventLoop loop;
        QTimer::singleShot(1000 + kWaitingSeconds * 1000, [&] {
            ReportShare(state, ProcessCpuSeconds() - cpuAtStart, wall.nsecsElapsed() / 1e9);
            bench.window.Stop();
            loop.quit();
        });
        bench.window.b1->click();
        loop.exec();
    }
}
BENCHMARK(BM_WaitingState)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_Delay3000(benchmark::State& state) {
    BenchWindow bench;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        bench.window.Delay(3000);
        ReportShare(state, ProcessCpuSeconds() - cpuBefore, wall.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_Delay3000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One MakeLog into a log view that already holds 200,000 lines, next to the
// same into an empty view: appending must not slow down as the log grows.
void BM_MakeLogInto200000Lines(benchmark::State& state) {
    BenchWindow bench;
    const std::string entry = "POP3 login failed";
    constexpr int kReferenceAppends = 2000;
    // Processor time, not wall time: the machine may be busy with others.
    double cpuStart = ProcessCpuSeconds();
    for (int i = 0; i < kReferenceAppends; ++i) {
        bench.window.MakeLog(entry);
    }
    const double emptyLogSeconds = (ProcessCpuSeconds() - cpuStart) / kReferenceAppends;

    QString lines;
    for (int i = 0; i < 200'000; ++i) {
        lines += QStringLiteral("24/03/05 09:15:00 [POP3 login failed %1]\n").arg(i);
    }
    bench.window.reLog->setPlainText(lines);
    QCoreApplication::processEvents();
    cpuStart = ProcessCpuSeconds();
    std::int64_t appends = 0;
    for (auto _ : state) {
        bench.window.MakeLog(entry);
        ++appends;
    }
    const double fullLogSeconds = (ProcessCpuSeconds() - cpuStart) / double(appends);
    state.counters["empty_log_us"] = emptyLogSeconds * 1e6;
    state.counters["full_log_us"] = fullLogSeconds * 1e6;
    state.counters["ratio"] = fullLogSeconds / emptyLogSeconds;
}
BENCHMARK(BM_MakeLogInto200000Lines)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ReportingApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("オルベリン"));
    fonts::InstallSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
