// Processor time the program takes while it waits: the monitoring loop in the
// waiting state (countdown ticking) and the pause after a sent mail. Each
// figure is printed as a share of one core, whose reference is the wall time
// of the same measurement.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include "app/VestrelMain.h"
#include "app/VestrelMainTestAccess.h"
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
        VestrelMainTestAccess::JokenCount(window) = 1;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        window.Extra.pop3Port = probe.serverPort();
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
        // pass is over, and ends with the stop a minute later; in between the
        // monitoring loop itself does the waiting.
        double cpuAtStart = 0;
        QElapsedTimer wall;
        QTimer::singleShot(1000, [&] {
            cpuAtStart = ProcessCpuSeconds();
            wall.start();
        });
        QTimer::singleShot(1000 + kWaitingSeconds * 1000, [&] {
            ReportShare(state, ProcessCpuSeconds() - cpuAtStart, wall.nsecsElapsed() / 1e9);
            VestrelMainTestAccess::StopFlag(bench.window) = true;
        });
        bench.window.b1->click();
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
