// Check passes that read the unique ids first and leave out the messages
// examined before, against a local Dovecot, each next to a reference
// measured in the same run:
//   (a) a repeat pass over 1,000 Japanese mails of about 20 KB, every one
//       examined before and the conditions unchanged, against mpop
//       downloading the mailbox;
//   (b) the first pass over them (RETR, pipelined: Dovecot lists
//       PIPELINING) against mpop downloading the mailbox;
//   (c) the first pass with conditions on the subject and the sender only
//       and no forward (TOP n 0) against the same pass with a body
//       condition (RETR; the pass of (b));
//   (d) a mailbox of 20,000 messages of which 10 are new against the same
//       pass over a mailbox that holds only those 10; and, to show what the
//       server alone takes for so large a mailbox, a bare session on it
//       (login, STAT, UIDL, QUIT) against the same pass of 10.
// Every pass saves the examined-message memory as the window does after a
// pass (atomically, only when it changed). The cases run in rounds, each
// round every case once, so that the load of a shared machine falls on all
// of them alike; the fastest of each is the one least disturbed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/pass/BenchMailbox.h"
#include "bench/pass/BenchRatio.h"
#include "core/files/AtomicFile.h"
#include "core/pass/CheckPass.h"
#include "core/pass/ConditionLayout.h"
#include "core/pass/Pop3Mailbox.h"
#include "core/watch/CopyList.h"
#include "core/watch/DeletionList.h"
#include "core/watch/ExaminedMessages.h"
#include "core/watch/SendList.h"
#include "mail/Pop3Client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 1000;
constexpr std::size_t kMessageSize = 20 * 1024;
constexpr int kLargeMailbox = 20'000;
constexpr int kNew = 10;
constexpr int kOldFirst = 1;
constexpr int kNewFirst = kLargeMailbox - kNew + 1;
constexpr std::size_t kSmallSize = 2 * 1024;
constexpr int kConditions = 10;
constexpr int kRounds = 5;

const std::string kUser = "examined";        // kMessages mails of kMessageSize
const std::string kLargeUser = "large";      // kLargeMailbox, the last kNew new
const std::string kNewOnlyUser = "newonly";  // those kNew alone

// Ten conditions that match nothing, notifications and deletions (no
// forward), on the subject and the sender and, when `searchBody`, the body.
class BenchWindow final : public PassHost {
public:
    explicit BenchWindow(bool searchBody) : searchBody_(searchBody) {}
    int RowCount() const override { return kConditions; }
    std::string Cell(int col, int row) const override {
        switch (col) {
            case kKeywordCol:
                return "no such word " + std::to_string(row);
            case kBodyCol:
                return searchBody_ ? std::string(condition_text::kMark) : std::string();
            case kActionCol:
                return std::string(row % 2 == 0 ? condition_text::kDelete
                                                : condition_text::kNotify);
            default:
                return std::string(condition_text::kMark);
        }
    }
    void Log(const std::string&) override { ++actions; }
    void Notify(const std::string&, const std::string&, const std::string&, const std::string&,
                MailCopies&) override {
        ++actions;
    }
    void Forward(const std::string&, const std::string&, MailCopies&) override { ++actions; }
    void ShowProcessing() override {}
    void ShowWaiting() override {}
    void KeepKey(const std::string&) override { ++actions; }
    bool StopRequested() override { return false; }

    int actions = 0;

private:
    bool searchBody_;
};

// The POP3 mailbox, counting what the pass retrieved.
class CountingMailbox final : public PassMailbox {
public:
    explicit CountingMailbox(mail::Pop3Client& client) : pop3_(client) {}
    void Connect() override { pop3_.Connect(); }
    int CheckMessages() override { return pop3_.CheckMessages(); }
    std::string Identity() const override { return pop3_.Identity(); }
    std::optional<std::vector<MessageId>> UniqueIds() override { return pop3_.UniqueIds(); }
    void Plan(const std::vector<int>& numbers, bool headersOnly) override {
        pop3_.Plan(numbers, headersOnly);
    }
    std::optional<mail::Message> Retrieve(int number) override {
        ++whole;
        return pop3_.Retrieve(number);
    }
    std::optional<mail::Message> RetrieveHeaders(int number) override {
        ++headers;
        return pop3_.RetrieveHeaders(number);
    }
    std::optional<long> LoginDelaySeconds() const override { return pop3_.LoginDelaySeconds(); }
    void Delete(int number) override { pop3_.Delete(number); }
    void Disconnect() override { pop3_.Disconnect(); }

    int whole = 0;
    int headers = 0;

private:
    Pop3Mailbox pop3_;
};

struct PassResult {
    double seconds = 0;
    int whole = 0;
    int headers = 0;
    int actions = 0;
    bool pipelining = false;
};

const BenchMailbox* box = nullptr;
fs::path workDir;

// One pass over the mailbox of `user` with `examined` as the memory it
// starts from, then the memory saved as the window saves it.
PassResult RunPass(const std::string& user, bool searchBody, ExaminedMessages& examined) {
    PassResult result;
    const auto start = Clock::now();
    mail::Pop3Client client;
    client.settings.host = box->Host();
    client.settings.port = box->Port();
    client.settings.username = user;
    client.settings.password = box->Password();
    BenchWindow window(searchBody);
    CountingMailbox mailbox(client);
    SendList sendList;
    std::vector<std::string> bodyList;
    DeletionList deletions;
    CopyList copies;
    CheckPass(window, mailbox, sendList, bodyList, deletions, copies, examined).Run();
    if (examined.Changed()) {
        core::WriteFileAtomically(workDir / (user + ".examined"), examined.FileText());
        examined.MarkSaved();
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.whole = mailbox.whole;
    result.headers = mailbox.headers;
    result.actions = window.actions;
    result.pipelining = client.Capabilities().pipelining;
    return result;
}

// The memories after a first pass over each mailbox, taken in main; every
// repeat pass starts from a copy.
ExaminedMessages examinedAll;
ExaminedMessages examinedLarge;

std::map<std::string, double> bestSeconds;

void Record(benchmark::State& state, const std::string& name, double seconds) {
    state.SetIterationTime(seconds);
    auto [it, fresh] = bestSeconds.emplace(name, seconds);
    if (!fresh) {
        it->second = std::min(it->second, seconds);
    }
}

// Runs a pass and checks that it retrieved what the case is about.
void Pass(benchmark::State& state, const std::string& name, const std::string& user,
          bool searchBody, const ExaminedMessages& startFrom, int whole, int headers) {
    for (auto _ : state) {
        ExaminedMessages examined = startFrom;
        const PassResult result = RunPass(user, searchBody, examined);
        if (result.actions != 0) {
            state.SkipWithError("a condition matched, or the login failed");
        } else if (result.whole != whole || result.headers != headers) {
            state.SkipWithError(("retrieved " + std::to_string(result.whole) + " whole and " +
                                 std::to_string(result.headers) + " headers only")
                                    .c_str());
        } else {
            Record(state, name, result.seconds);
        }
    }
}

const std::string kMpop = "mpop download";
const std::string kRepeat = "(a) repeat pass";
const std::string kFirst = "(b) first pass, RETR";
const std::string kFirstTop = "(c) first pass, TOP";
const std::string kLarge = "(d) 20,000 messages, 10 new";
const std::string kNewOnly = "(d) only the 10 new";
const std::string kBare = "(d) bare session on 20,000";

// Login, STAT, UIDL and QUIT, nothing else: what any pass over the large
// mailbox costs at least.
void BM_BareSession(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        mail::Pop3Client client;
        client.settings.host = box->Host();
        client.settings.port = box->Port();
        client.settings.username = kLargeUser;
        client.settings.password = box->Password();
        client.Connect();
        const int count = client.CheckMessages();
        const auto ids = client.ListUniqueIds();
        client.Disconnect();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (count != kLargeMailbox || !ids || ids->size() != kLargeMailbox) {
            state.SkipWithError("the large mailbox is not as seeded");
            break;
        }
        Record(state, kBare, seconds);
    }
}

void BM_Mpop(benchmark::State& state) {
    const fs::path out = workDir / "mpop";
    for (auto _ : state) {
        fs::remove_all(out);
        for (const char* sub : {"new", "cur", "tmp"}) {
            fs::create_directories(out / "maildir" / sub);
        }
        const std::string command =
            "mpop -q -C /dev/null --host=" + box->Host() +
            " --port=" + std::to_string(box->Port()) + " --auth=user --user=" + kUser +
            " --passwordeval='echo " + box->Password() +
            "' --tls=off --keep=on --only-new=off --received-header=off --uidls-file=" +
            (out / "uidls").string() + " --delivery=maildir," + (out / "maildir").string();
        const auto start = Clock::now();
        const int rc = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (rc != 0) {
            state.SkipWithError("mpop failed");
            break;
        }
        Record(state, kMpop, seconds);
    }
    fs::remove_all(out);
}

void RegisterRounds() {
    const ExaminedMessages none;
    for (int round = 1; round <= kRounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        const auto add = [&](const std::string& name, auto function) {
            benchmark::RegisterBenchmark((name + suffix).c_str(), function)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        };
        add("Mpop", BM_Mpop);
        add("RepeatPass",
            [](benchmark::State& s) { Pass(s, kRepeat, kUser, true, examinedAll, 0, 0); });
        add("FirstPassRetr",
            [none](benchmark::State& s) { Pass(s, kFirst, kUser, true, none, kMessages, 0); });
        add("FirstPassTop",
            [none](benchmark::State& s) { Pass(s, kFirstTop, kUser, false, none, 0, kMessages); });
        add("LargeMailbox10New",
            [](benchmark::State& s) { Pass(s, kLarge, kLargeUser, true, examinedLarge, kNew, 0); });
        add("Only10New",
            [none](benchmark::State& s) { Pass(s, kNewOnly, kNewOnlyUser, true, none, kNew, 0); });
        add("BareSession20000", BM_BareSession);
    }
}

// A pass outside the measurement, to fill a memory or to let Dovecot index a
// mailbox (and move its new mail to cur/) before it is timed.
PassResult Prepare(const std::string& user, ExaminedMessages& examined, int whole) {
    const PassResult result = RunPass(user, true, examined);
    if (result.actions != 0 || result.whole != whole) {
        throw std::runtime_error("the preparing pass over " + user + " retrieved " +
                                 std::to_string(result.whole) + " of " + std::to_string(whole));
    }
    return result;
}

// `goal` 0: a figure to read the others by, with no goal of its own.
void PrintRatio(const std::string& what, const std::string& ours, const std::string& reference,
                double goal) {
    ::PrintRatio(bestSeconds, 58, what, ours, reference, goal);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    workDir = fs::temp_directory_path() / ("vestrel-examined-bench-" + std::to_string(::getpid()));
    fs::create_directories(workDir);
    int status = 0;
    try {
        const BenchMailbox started(kUser, kMessages, kMessageSize);
        box = &started;
        started.AddMessages(kLargeUser, kOldFirst, kNewFirst - kOldFirst, kSmallSize);
        started.AddMessages(kNewOnlyUser, kNewFirst, kNew, kMessageSize);

        const PassResult first = Prepare(kUser, examinedAll, kMessages);
        Prepare(kLargeUser, examinedLarge, kNewFirst - kOldFirst);
        started.AddMessages(kLargeUser, kNewFirst, kNew, kMessageSize);
        ExaminedMessages scratch = examinedLarge;
        Prepare(kLargeUser, scratch, kNew);
        scratch = ExaminedMessages();
        Prepare(kNewOnlyUser, scratch, kNew);
        std::printf("Dovecot lists PIPELINING: %s; %zu and %zu unique ids remembered\n",
                    first.pipelining ? "yes" : "no", examinedAll.Size(), examinedLarge.Size());

        RegisterRounds();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        std::printf("\nBest of %d rounds:\n", kRounds);
        for (const auto& [name, seconds] : bestSeconds) {
            std::printf("  %-32s %8.1f ms\n", name.c_str(), seconds * 1000);
        }
        PrintRatio("(a) repeat pass, all examined / mpop download", kRepeat, kMpop, 0.05);
        PrintRatio("(b) first pass, pipelined RETR / mpop download", kFirst, kMpop, 0.3);
        PrintRatio("(c) first pass, TOP / the same with a body condition", kFirstTop, kFirst, 0.3);
        PrintRatio("(d) 20,000 messages, 10 new / only those 10", kLarge, kNewOnly, 3);
        PrintRatio("    the server's part: bare session on 20,000 / only those 10", kBare, kNewOnly,
                   0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    box = nullptr;
    fs::remove_all(workDir);
    return status;
}
