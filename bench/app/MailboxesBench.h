#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class BenchMailbox;

// The parts of bench_mailboxes, each measuring several mailboxes next to one
// mailbox in the same run.

// One mailbox of a working directory: where its POP3 server is, and whose
// mailbox it reads there.
struct BenchAccount {
    std::string host;
    int port = 0;
    std::string user;
};

// A working directory as a user with several mailboxes has it: Vestrel.ini
// with ENV and a MAILBOX<id> section for each further mailbox, each
// mailbox's password file and processed-message list, and one notify
// condition on the subject for every mailbox.
struct BenchDirectory {
    std::vector<BenchAccount> accounts;  // the first is ENV
    std::string password;
    std::string smtpHost;
    int smtpPort = 25;
    std::string destination;  // SEND1: where notifications go
    int intervalMinutes = 10;
    int processedKeys = 0;  // in each mailbox's list
};

// Writes `layout` into `dir` (made owner-only), which must not hold a working
// directory yet. The current directory is left as it was.
void WriteBenchDirectory(const std::filesystem::path& dir, const BenchDirectory& layout);

// The subject keyword of the condition: every GeneratedMessage matches it.
inline constexpr char kBenchKeyword[] = "定例会議";

// Part 1: start-up to the window shown, each a fresh process.
struct StartupFigures {
    double ms = 0;     // wall time
    double cpuMs = 0;  // user and system time
    double peakMb = 0;
};
// The process of the start-up probe: starts the program's window in `dir`,
// waits until it is shown and ends; it fails unless the window holds
// `mailboxes` mailboxes, each with its processed keys. Called from main for
// the probe's flag.
int RunStartupProbe(int argc, char** argv, const char* dir, std::size_t mailboxes);
// A working directory to start in, and how many mailboxes it holds.
struct StartupDirectory {
    std::filesystem::path path;
    std::size_t mailboxes = 1;
};
// The medians of `rounds` starts in each directory, each start as `self`
// with the probe's flag.
std::vector<StartupFigures> MeasureStartup(const char* self,
                                           const std::vector<StartupDirectory>& dirs, int rounds);
inline constexpr char kProbeFlag[] = "--probe";

// Part 2: processor time of the whole process while every mailbox of the
// window in `dir` waits, countdown running, as a percentage of one core.
double MeasureWaiting(const std::filesystem::path& dir, int seconds);

// Part 3: the first mailbox's server answering or silent after its
// greeting; from "check now", with a mail waiting in the second mailbox, to
// its notification at the SMTP catcher, over `rounds` deliveries.
struct DeliveryFigures {
    double medianMs = 0;
    double slowestMs = 0;
    double longestStallMs = 0;  // the longest the window's event loop did not answer
};
DeliveryFigures MeasureDelivery(const std::filesystem::path& dir, const BenchMailbox& servers,
                                bool firstSilent, int rounds);

// Runs the event loop until `done` holds, looking every few milliseconds;
// false when `ms` milliseconds passed first.
bool SpinUntil(const std::function<bool()>& done, int ms);
