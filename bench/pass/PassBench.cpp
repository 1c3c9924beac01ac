// One check pass over 1,000 new messages of about 20 KB from a local Dovecot,
// ten conditions that match nothing, next to a plain POP3 download of the
// same mailbox by Python's poplib in the same run. Then the same pass with
// 200,000 handled keys against 100.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/pass/BenchMailbox.h"
#include "core/pass/CheckPass.h"
#include "core/pass/ConditionLayout.h"
#include "core/pass/Pop3Mailbox.h"
#include "core/watch/CopyList.h"
#include "core/watch/DeletionList.h"
#include "core/watch/SendList.h"
#include "mail/Pop3Client.h"

namespace {

// kMessages and kMessageSize size the mailbox built in main, and kMessages is also the retrieval
// count RunPass expects from every pass.
constexpr int kMessages = 1000;
constexpr std::size_t kMessageSize = 20 * 1024;
constexpr int kConditions = 10;
constexpr int kRepetitions = 5;

// A window with ten notify conditions that search everything and match
// nothing.
class QuietWindow final : public PassHost {
public:
    int RowCount() const override { return kConditions; }
    // Column 0 holds the search text, distinct for each row (row 3 gives "no such word 3"); the
    // action column gets kNotify and every other column gets kMark.
    std::string Cell(int col, int row) const override {
        if (col == 0) {
            return "no such word " + std::to_string(row);
        }
        return std::string(col == kActionCol ? condition_text::kNotify : condition_text::kMark);
    }
    // Each callback that reports work done bumps actions, so a pass that logged, notified,
    // forwarded or kept a key leaves it above zero for RunPass to flag.
    void Log(const std::string&) override { ++actions; }
    void Notify(const std::string&, const std::string&, const std::string&, const std::string&,
                MailCopies&) override {
        ++actions;
    }
    void Forward(const std::string&, const std::string&, MailCopies&) override { ++actions; }
    void ShowProcessing() override {}
    void ShowWaiting() override {}
    void KeepKey(const std::string&) override { ++actions; }
    // Never asking to stop lets the pass go on to the end of the mailbox.
    bool StopRequested() override { return false; }

    int actions = 0;
};

// The POP3 mailbox, counting the messages retrieved.
class CountingMailbox final : public PassMailbox {
public:
    explicit CountingMailbox(mail::Pop3Client& client) : pop3_(client) {}
    void Connect() override { pop3_.Connect(); }
    int CheckMessages() override { return pop3_.CheckMessages(); }
    // The count rises before the call, so a retrieval that yields nothing still counts; RunPass
    // requires exactly kMessages.
    std::optional<mail::Message> Retrieve(int number) override {
        ++retrieved;
        return pop3_.Retrieve(number);
    }
    void Delete(int number) override { pop3_.Delete(number); }
    void Disconnect() override { pop3_.Disconnect(); }

    int retrieved = 0;

private:
    Pop3Mailbox pop3_;
};

// state.range(0) is the number of handled keys, 100 or 200,000; the list is filled before the
// timed loop, so the two arguments differ only in the list handed to the pass.
void RunPass(benchmark::State& state, const BenchMailbox& mailbox) {
    SendList sendList;
    for (int64_t i = 0; i < state.range(0); ++i) {
        // Keys differ only in their counter: i = 199,999 gives 299999, still six digits, so all
        // keys have the same length.
        sendList.Append("20261207" + std::to_string(100000 + i) + "handled subject");
    }
    // These lists live across repetitions and are passed by reference into every pass.
    std::vector<std::string> bodyList;
    DeletionList deletions;
    CopyList copies;
    for (auto _ : state) {
        // A fresh client, window and mailbox per iteration reset the action and retrieval
        // counters.
        mail::Pop3Client client;
        client.settings.host = mailbox.Host();
        client.settings.port = mailbox.Port();
        client.settings.username = mailbox.User();
        client.settings.password = mailbox.Password();
        QuietWindow window;
        CountingMailbox pop3(client);
        ExaminedMessages examined;  // every pass a first one
        CheckPass(window, pop3, sendList, bodyList, deletions, copies, examined).Run();
        // Only one error is reported, and any action takes precedence over the retrieval count.
        if (window.actions != 0) {
            state.SkipWithError("a condition matched, or the login failed");
        } else if (pop3.retrieved != kMessages) {
            state.SkipWithError("not every message was retrieved");
        }
    }
}

void PlainDownload(benchmark::State& state, const BenchMailbox& mailbox) {
    // VESTREL_SOURCE_DIR is joined to the neighbouring literals at compile time, so it must expand
    // to a string literal; the script's output goes to /dev/null to keep terminal output out of
    // the timing.
    const std::string command = "/usr/bin/python3 " VESTREL_SOURCE_DIR
                                "/bench/pass/plain_download.py " +
                                mailbox.Host() + " " + std::to_string(mailbox.Port()) + " " +
                                mailbox.User() + " " + mailbox.Password() + " >/dev/null";
    // With Iterations(1) the body runs once per repetition; any non-zero status from std::system,
    // a shell or interpreter failure included, marks the run as failed.
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("poplib download failed");
        }
    }
}

// Keeps the fastest repetition of each benchmark, real and processor time,
// so that main can print ratios. The machine is shared and noisy; the
// fastest run is the one least disturbed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0;
        double cpu = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Only the minimum computed by Fastest is kept; the single repetitions and the other
            // aggregates only reach the console.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                // The key is rebuilt as function name, "/" and argument, so Arg(200'000) gives
                // "CheckPass/200000", the form main looks up.
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    name += "/" + run.run_name.args;
                }
                // Adjusted times are in the benchmark's unit, milliseconds here, which matches the
                // ms in main's output.
                fastest[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
    }
    std::map<std::string, Times> fastest;
};

// Receives the per-repetition values of one measure; with five repetitions the vector is never
// empty, so min_element always points at an element.
double Fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Built once before any benchmark runs; both lambdas capture it by reference and it lives
    // until main returns.
    const BenchMailbox box("bench", kMessages, kMessageSize);

    benchmark::RegisterBenchmark("PlainDownload",
                                 [&box](benchmark::State& state) { PlainDownload(state, box); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("min", Fastest);
    // The two arguments become state.range(0) in RunPass and yield the names CheckPass/100 and
    // CheckPass/200000.
    benchmark::RegisterBenchmark("CheckPass",
                                 [&box](benchmark::State& state) { RunPass(state, box); })
        ->Arg(100)
        ->Arg(200'000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("min", Fastest);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.fastest;
    // Ratios are printed only when all three minima were reported.
    if (t.contains("PlainDownload") && t.contains("CheckPass/100") &&
        t.contains("CheckPass/200000")) {
        const auto plain = t.at("PlainDownload");
        const auto few = t.at("CheckPass/100");
        const auto many = t.at("CheckPass/200000");
        std::printf(
            "check pass / poplib download (real): %.0f ms / %.0f ms = %.2fx (goal <= 1.0x)\n",
            few.real, plain.real, few.real / plain.real);
        std::printf("200,000 keys / 100 keys (real): %.0f ms / %.0f ms = %.3fx (goal <= 1.05x)\n",
                    many.real, few.real, many.real / few.real);
        std::printf("200,000 keys / 100 keys (processor): %.0f ms / %.0f ms = %.3fx\n", many.cpu,
                    few.cpu, many.cpu / few.cpu);
    }
    // The exit status is 0 even when runs were skipped with an error.
    return 0;
}
