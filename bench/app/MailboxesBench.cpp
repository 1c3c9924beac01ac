// Several mailboxes in one window, each figure next to the same with one
// mailbox, measured in the same run:
//   (1) start-up to the window shown with ten mailboxes (ENV and
//       MAILBOX2..MAILBOX10, each with its password file and a few hundred
//       processed keys) against one: the time and the peak memory each
//       further mailbox adds;
//   (2) processor time while ten mailboxes wait for their next check, each
//       on the benchmark's Dovecot with an empty mailbox, against one;
//   (3) a mail in mailbox B, "check now", to its notification at the SMTP
//       catcher, while mailbox A's server has greeted and then fallen silent,
//       against the same with A's server answering.
// It takes about three minutes, most of it the two waiting stretches.

#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/app/MailboxesBench.h"
#include "bench/pass/BenchMailbox.h"
#include "platform/Fonts.h"
#include "platform/ReportingApplication.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMailboxes = 10;
constexpr int kProcessedKeys = 300;
constexpr int kStartRounds = 11;
constexpr int kWaitingSeconds = 60;
constexpr int kDeliveries = 10;

BenchDirectory Directory(int mailboxes, const std::string& host, int port,
                         const std::string& password, const std::string& prefix) {
    BenchDirectory layout;
    for (int i = 1; i <= mailboxes; ++i) {
        layout.accounts.push_back({host, port, prefix + std::to_string(i)});
    }
    layout.password = password;
    layout.smtpHost = host;
    layout.destination = "notified@example.jp";
    layout.processedKeys = kProcessedKeys;
    return layout;
}

// "what: ours / reference = ratio; what the difference comes to (goal)".
void PrintLine(const char* what, double ours, double reference, const char* unit,
               const std::string& tail) {
    std::printf("%-44s %9.3f %s / %9.3f %s = %6.3fx; %s\n", what, ours, unit, reference, unit,
                ours / reference, tail.c_str());
}

std::string Format(const char* format, double value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

struct Figures {
    StartupFigures startOne, startTen;
    double waitingOne = 0, waitingTen = 0;
    DeliveryFigures answering, silent;
};

void PrintSummary(const Figures& f) {
    constexpr double kFurther = kMailboxes - 1;
    std::printf("\nten mailboxes against one, in the same run:\n");
    PrintLine("(1) start-up, wall time", f.startTen.ms, f.startOne.ms, "ms",
              Format("%+.1f ms per further mailbox (goal <= +200 ms)",
                     (f.startTen.ms - f.startOne.ms) / kFurther));
    PrintLine(
        "    start-up, processor time", f.startTen.cpuMs, f.startOne.cpuMs, "ms",
        Format("%+.1f ms per further mailbox", (f.startTen.cpuMs - f.startOne.cpuMs) / kFurther));
    PrintLine("    start-up, peak memory", f.startTen.peakMb, f.startOne.peakMb, "MB",
              Format("%+.2f MB per further mailbox (goal <= +5 MB)",
                     (f.startTen.peakMb - f.startOne.peakMb) / kFurther));
    PrintLine("(2) processor while waiting, % of a core", f.waitingTen, f.waitingOne, "% ",
              Format("%.3f %% of a core with ten (goal <= 0.5 %%)", f.waitingTen));
    PrintLine("(3) notification, A silent / A answering", f.silent.medianMs, f.answering.medianMs,
              "ms", "median (goal <= 2000 ms)");
    PrintLine("    slowest of the deliveries", f.silent.slowestMs, f.answering.slowestMs, "ms",
              Format("slowest with A silent %.1f ms (goal <= 2000 ms)", f.silent.slowestMs));
    PrintLine("    longest stall of the window", f.silent.longestStallMs,
              f.answering.longestStallMs, "ms", "while the mail was on its way");
}

void MeasureStartups(const char* self, const fs::path& root, Figures& f) {
    // Nothing connects at start-up: the servers' address is only written.
    const fs::path one = root / "start-one";
    const fs::path ten = root / "start-ten";
    WriteBenchDirectory(one, Directory(1, "127.0.0.1", 110, "secret", "startup"));
    WriteBenchDirectory(ten, Directory(kMailboxes, "127.0.0.1", 110, "secret", "startup"));
    const std::vector<StartupDirectory> dirs = {{one, 1}, {ten, kMailboxes}};
    (void)MeasureStartup(self, dirs, 1);  // the libraries into the page cache
    const std::vector<StartupFigures> starts = MeasureStartup(self, dirs, kStartRounds);
    f.startOne = starts[0];
    f.startTen = starts[1];
    std::printf(
        "start-up: one mailbox %.1f ms (cpu %.1f ms, peak %.1f MB), "
        "ten %.1f ms (cpu %.1f ms, peak %.1f MB)\n",
        f.startOne.ms, f.startOne.cpuMs, f.startOne.peakMb, f.startTen.ms, f.startTen.cpuMs,
        f.startTen.peakMb);
}

void MeasureWithServers(const fs::path& root, Figures& f) {
    const BenchMailbox servers("mbbench", 0, 0);
    for (const int count : {1, kMailboxes}) {
        BenchDirectory layout = Directory(count, servers.Host(), servers.Port(), servers.Password(),
                                          "mbwait" + std::to_string(count) + "-");
        layout.smtpHost = servers.SmtpHost();
        layout.smtpPort = servers.SmtpPort();
        for (const BenchAccount& account : layout.accounts) {
            servers.AddMessages(account.user, 1, 0, 0);
        }
        const fs::path dir = root / ("wait-" + std::to_string(count));
        WriteBenchDirectory(dir, layout);
        const double share = MeasureWaiting(dir, kWaitingSeconds);
        std::printf("waiting with %d mailbox(es): %.3f %% of a core over %d s\n", count, share,
                    kWaitingSeconds);
        (count == 1 ? f.waitingOne : f.waitingTen) = share;
    }
    f.answering = MeasureDelivery(root / "deliver-answering", servers, false, kDeliveries);
    f.silent = MeasureDelivery(root / "deliver-silent", servers, true, kDeliveries);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kProbeFlag) {
        return RunStartupProbe(argc, argv, argv[2], std::stoul(argv[3]));
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each part's lines as it goes
    const fs::path root =
        fs::temp_directory_path() / ("vestrel-mailboxes-bench-" + std::to_string(::getpid()));
    int status = 0;
    try {
        Figures figures;
        MeasureStartups(argv[0], root, figures);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        ReportingApplication app(argc, argv);
        QApplication::setApplicationDisplayName(QStringLiteral("オルベリン"));
        fonts::InstallSubstitutions();
        MeasureWithServers(root, figures);
        PrintSummary(figures);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    fs::remove_all(root);
    return status;
}
