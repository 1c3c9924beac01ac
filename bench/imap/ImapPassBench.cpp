// Check passes over an IMAP folder of the test Dovecot, each next to a
// reference measured in the same run:
//   (3) the first check of 1,000 Japanese mails of about 20 KB, ten
//       conditions on the subject that match nothing (so the headers alone
//       are fetched, in batches), against Python's imaplib fetching the same
//       headers (login, SELECT, UID SEARCH ALL, UID FETCH 1:*
//       (BODY.PEEK[HEADER]), LOGOUT);
//   (4) a folder of 20,000 messages of which the last 10 are new (the
//       others examined before), against a bare session on it with our
//       client (login, SELECT, UID SEARCH, LOGOUT): what the server alone
//       takes for so large a folder.
// Every pass saves the examined-message memory as the window does. The
// cases run in rounds, each round every case once, so that the load of a
// shared machine falls on all of them alike; the fastest of each is the
// one least disturbed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/imap/CountingMailbox.h"
#include "bench/pass/BenchMailbox.h"
#include "bench/pass/BenchRatio.h"
#include "core/files/AtomicFile.h"
#include "core/pass/CheckPass.h"
#include "core/pass/ConditionLayout.h"
#include "core/pass/MailboxFactory.h"
#include "core/watch/CopyList.h"
#include "core/watch/DeletionList.h"
#include "core/watch/ExaminedMessages.h"
#include "core/watch/SendList.h"
#include "mail/ImapClient.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 1000;
constexpr std::size_t kMessageSize = 20 * 1024;
constexpr int kLargeFolder = 20'000;
constexpr int kNew = 10;
constexpr int kNewFirst = kLargeFolder - kNew + 1;
constexpr std::size_t kSmallSize = 2 * 1024;
constexpr int kConditions = 10;
constexpr int kRounds = 5;

const std::string kUser = "imapfirst";       // kMessages mails of kMessageSize
const std::string kLargeUser = "imaplarge";  // kLargeFolder, the last kNew new

// Ten notify conditions on the subject alone that match nothing.
class SubjectRows final : public PassHost {
public:
    int RowCount() const override { return kConditions; }
    std::string Cell(int col, int row) const override {
        switch (col) {
            case kKeywordCol:
                return "no such word " + std::to_string(row);
            case kSubjectCol:
                return std::string(condition_text::kMark);
            case kActionCol:
                return std::string(condition_text::kNotify);
            default:
                return {};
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
};

const BenchMailbox* box = nullptr;
fs::path workDir;

MailSettings FolderOf(const std::string& user) {
    MailSettings mail;
    mail.protocol = MailProtocol::Imap;
    mail.pop3Server = box->Host();
    mail.pop3Port = box->ImapPort();
    mail.pop3Security = ConnectionSecurity::None;
    mail.userId = user;
    mail.password = box->Password();
    return mail;
}

struct PassResult {
    double seconds = 0;
    MailboxCounts counts;
    int actions = 0;
};

// One pass over the folder of `user` from the memory `examined`, then the
// memory saved as the window saves it.
PassResult RunPass(const std::string& user, ExaminedMessages& examined) {
    PassResult result;
    const auto start = Clock::now();
    MailboxAccess access;
    access.readOnly = true;  // no row deletes
    CountingMailbox mailbox(MakeMailbox(FolderOf(user), std::move(access)));
    SubjectRows window;
    SendList sendList;
    std::vector<std::string> bodyList;
    DeletionList deletions;
    CopyList copies;
    CheckPass(window, mailbox, sendList, bodyList, deletions, copies, examined).Run();
    const auto saving = Clock::now();
    if (examined.Changed()) {
        core::WriteFileAtomically(workDir / (user + ".examined"), examined.FileText());
        examined.MarkSaved();
    }
    const auto end = Clock::now();
    result.seconds = std::chrono::duration<double>(end - start).count();
    result.counts = mailbox.counts;
    result.counts.seconds["memory saved"] = std::chrono::duration<double>(end - saving).count();
    result.actions = window.actions;
    return result;
}

std::map<std::string, double> bestSeconds;
// Where the time of the fastest pass of each case went.
std::map<std::string, MailboxCounts> bestSteps;

void Record(benchmark::State& state, const std::string& name, double seconds,
            const MailboxCounts& steps = {}) {
    state.SetIterationTime(seconds);
    auto [it, fresh] = bestSeconds.emplace(name, seconds);
    if (fresh || seconds <= it->second) {
        it->second = seconds;
        bestSteps[name] = steps;
    }
}

// The fastest pass of a case step by step; what is left is the pass's own
// work (the unique ids looked up, the conditions, the memory trimmed).
void PrintSteps(const std::string& name) {
    if (!bestSteps.contains(name)) {
        return;
    }
    double left = bestSeconds[name];
    std::printf("    %s, fastest pass:", name.c_str());
    for (const auto& [step, seconds] : bestSteps[name].seconds) {
        std::printf(" %s %.1f ms,", step.c_str(), seconds * 1000);
        left -= seconds;
    }
    std::printf(" the pass's own work %.1f ms\n", std::max(0.0, left) * 1000);
}

// The memory after a first pass over the large folder before its new mail
// came, taken in main; every pass over it starts from a copy.
ExaminedMessages examinedLarge;

void Pass(benchmark::State& state, const std::string& name, const std::string& user,
          const ExaminedMessages& startFrom, int headers) {
    for (auto _ : state) {
        ExaminedMessages examined = startFrom;
        const PassResult result = RunPass(user, examined);
        if (result.actions != 0) {
            state.SkipWithError("a condition matched, or the login failed");
        } else if (result.counts.whole != 0 || result.counts.headers != headers) {
            state.SkipWithError(("retrieved " + std::to_string(result.counts.whole) +
                                 " whole and " + std::to_string(result.counts.headers) +
                                 " headers only")
                                    .c_str());
        } else {
            Record(state, name, result.seconds, result.counts);
        }
    }
}

const std::string kImaplib = "(3) imaplib, every header";
const std::string kFirst = "(3) first check, 1,000";
const std::string kLarge = "(4) 20,000 messages, 10 new";
const std::string kBare = "(4) bare session on 20,000";
const std::string kBareFetch = "(4) bare session, EXAMINE, 10 fetched";

void BM_Imaplib(benchmark::State& state) {
    const std::string command =
        "/usr/bin/python3 " VESTREL_SOURCE_DIR "/bench/imap/imaplib_headers.py " + box->Host() +
        " " + std::to_string(box->ImapPort()) + " " + kUser + " " + box->Password();
    for (auto _ : state) {
        const auto start = Clock::now();
        FILE* out = ::popen(command.c_str(), "r");
        int count = 0;
        long total = 0;
        const bool read = out != nullptr && std::fscanf(out, "%d %ld", &count, &total) == 2;
        const int rc = out != nullptr ? ::pclose(out) : -1;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!read || rc != 0 || count != kMessages || total <= 0) {
            state.SkipWithError("imaplib did not fetch every header");
            break;
        }
        Record(state, kImaplib, seconds);
    }
}

// Login, SELECT, UID SEARCH and LOGOUT, nothing else: what any pass over
// the large folder costs at least. With `fetchNew`, the session the pass
// would be with no work of its own: EXAMINE as the pass opens the folder,
// and the headers of the last 10 UIDs fetched.
void BareSession(benchmark::State& state, bool fetchNew) {
    for (auto _ : state) {
        const auto start = Clock::now();
        mail::ImapClient client;
        client.settings.host = box->Host();
        client.settings.port = box->ImapPort();
        client.settings.security = mail::ImapSecurity::None;
        client.settings.username = kLargeUser;
        client.settings.password = box->Password();
        client.Connect();
        (void)client.Select("INBOX",
                            fetchNew ? mail::ImapMode::ReadOnly : mail::ImapMode::ReadWrite);
        const auto opened = Clock::now();
        const auto uids = client.SearchNewUids(0);
        const auto searched = Clock::now();
        std::size_t fetched = 0;
        if (fetchNew && uids.size() >= kNew) {
            fetched = client.FetchHeaders({uids.end() - kNew, uids.end()}).size();
        }
        const auto read = Clock::now();
        client.Disconnect();
        const auto end = Clock::now();
        if (uids.size() != kLargeFolder || fetched != (fetchNew ? kNew : 0)) {
            state.SkipWithError("the large folder is not as seeded");
            break;
        }
        const auto between = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double>(b - a).count();
        };
        MailboxCounts steps;
        steps.seconds = {{"login and open", between(start, opened)},
                         {"search", between(opened, searched)},
                         {"fetch", between(searched, read)},
                         {"logout", between(read, end)}};
        Record(state, fetchNew ? kBareFetch : kBare, between(start, end), steps);
    }
}

void RegisterRounds() {
    for (int round = 1; round <= kRounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        const auto add = [&](const std::string& name, auto function) {
            benchmark::RegisterBenchmark((name + suffix).c_str(), function)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        };
        add("Imaplib", BM_Imaplib);
        add("FirstCheck",
            [](benchmark::State& s) { Pass(s, kFirst, kUser, ExaminedMessages(), kMessages); });
        add("LargeFolder10New",
            [](benchmark::State& s) { Pass(s, kLarge, kLargeUser, examinedLarge, kNew); });
        add("BareSession20000", [](benchmark::State& s) { BareSession(s, false); });
        add("BareSessionFetch10", [](benchmark::State& s) { BareSession(s, true); });
    }
}

// A pass outside the measurement, to fill a memory or to let Dovecot index
// a folder (and move its new mail to cur/) before it is timed.
void Prepare(const std::string& user, ExaminedMessages& examined, int headers) {
    const PassResult result = RunPass(user, examined);
    if (result.actions != 0 || result.counts.headers != headers) {
        throw std::runtime_error("the preparing pass over " + user + " fetched " +
                                 std::to_string(result.counts.headers) + " of " +
                                 std::to_string(headers) + " headers");
    }
}

// `goal` 0: a figure to read the others by, with no goal of its own.
void PrintRatio(const std::string& what, const std::string& ours, const std::string& reference,
                double goal) {
    ::PrintRatio(bestSeconds, 52, what, ours, reference, goal);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    workDir = fs::temp_directory_path() / ("vestrel-imap-pass-bench-" + std::to_string(::getpid()));
    fs::create_directories(workDir);
    int status = 0;
    try {
        const BenchMailbox started(kUser, kMessages, kMessageSize);
        box = &started;
        started.AddMessages(kLargeUser, 1, kNewFirst - 1, kSmallSize);

        ExaminedMessages scratch;
        Prepare(kUser, scratch, kMessages);
        Prepare(kLargeUser, examinedLarge, kNewFirst - 1);
        started.AddMessages(kLargeUser, kNewFirst, kNew, kMessageSize);
        scratch = examinedLarge;
        Prepare(kLargeUser, scratch, kNew);
        std::printf("%zu unique ids remembered of the large folder before its new mail\n",
                    examinedLarge.Size());

        RegisterRounds();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        std::printf("\nBest of %d rounds:\n", kRounds);
        for (const auto& [name, seconds] : bestSeconds) {
            std::printf("  %-32s %8.1f ms\n", name.c_str(), seconds * 1000);
        }
        PrintRatio("(3) first check of 1,000 / imaplib, the same headers", kFirst, kImaplib, 0.5);
        PrintRatio("(4) 20,000 messages, 10 new / bare session", kLarge, kBare, 1.5);
        PrintRatio("    the same / bare session with the 10 fetched", kLarge, kBareFetch, 0);
        std::printf("\nWhere the time went:\n");
        PrintSteps(kFirst);
        PrintSteps(kLarge);
        PrintSteps(kBare);
        PrintSteps(kBareFetch);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    box = nullptr;
    fs::remove_all(workDir);
    return status;
}
