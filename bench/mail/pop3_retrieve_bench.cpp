// Retrieves 1,000 Japanese messages of about 20 KB from a local Dovecot:
// with our client (RETR and parse), with Python poplib (RETR only) and with
// mpop (RETR and delivery to a maildir), once in plain POP3 and once over
// POP3S (TLS from the first byte, the certificate checked against the test
// authority), and prints, for each, our time against the faster of the two
// others.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "jtext/charset.h"
#include "mail/Pop3Client.h"
#include "mail/SystemTrust.h"
#include "tests/servers/MailServers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The seeded message count. BM_OurClient marks the run as an error if the server reports any other
// count.
constexpr int kMessages = 1000;
// Messages grow by whole lines until they reach at least these 20,480 bytes, so each ends somewhat
// above it.
constexpr std::size_t kMessageSize = 20 * 1024;
// The one mailbox that is seeded and that all three clients log into.
const std::string kUser = "bench";
// The script is called with "start <env file>" and "stop <env file>". VESTREL_SOURCE_DIR has to be
// a string literal so the two literals join.
const std::string kServersScript = VESTREL_SOURCE_DIR "/tests/servers/mail_servers.py";

// Fastest full retrieval per connection kind (Kind) and client.
std::map<std::string, std::map<std::string, double>> bestSeconds;
// The key for our own timings. main leaves it out when it picks the faster reference, and divides
// its time by that reference.
const std::string kOurs = "our client (RETR + parse)";

// The outer key of bestSeconds and the heading printed in the summary.
const char* Kind(bool tls) {
    return tls ? "POP3S (TLS)" : "plain POP3";
}

// Any nonzero status throws. When the Servers constructor calls this, the exception leaves main
// before any benchmark runs.
void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// Converts the UTF-8 text to ISO-2022-JP through jtext.
std::string Jis(const std::string& utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "ISO-2022-JP", "?");
}

// A plain Japanese business mail in ISO-2022-JP, as most Japanese mail is.
std::string JapaneseMessage(int number) {
    // The body line is converted once for each message. Only the Subject's trailing number makes
    // the messages differ.
    const std::string line =
        Jis("お世話になっております。来週の打ち合わせの件でご連絡いたします。資料は前日までにお送り"
            "します。");
    // The header block ends with an empty line (CRLF CRLF), so the body starts right after it.
    std::string message =
        "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <yamada@example.jp>\r\n"
        "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= " +
        std::to_string(number) +
        "\r\n"
        "Date: Mon, 7 Dec 2026 09:15:00 +0900\r\n"
        "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
        "Content-Transfer-Encoding: 7bit\r\n\r\n";
    // Whole lines are appended while the message is below the size, so it ends at most one line
    // plus CRLF above kMessageSize.
    while (message.size() < kMessageSize) {
        message += line + "\r\n";
    }
    return message;
}

// Owns the test servers for the whole run. The constructor starts and seeds them and the
// destructor stops them. Copying is deleted, so stop runs only once.
class Servers {
public:
    Servers() {
        // envFile_ is set by its member initializer before this body runs. The start command
        // writes the connection details into that file, and FromFile reads them.
        Run("/usr/bin/python3 " + kServersScript + " start " + envFile_ + " >/dev/null");
        servers_ = mailtest::MailServers::FromFile(envFile_);
        // Messages are seeded in order 1 to kMessages, so message numbers follow the seeding
        // order.
        for (int i = 1; i <= kMessages; ++i) {
            servers_.Seed(kUser, JapaneseMessage(i));
        }
    }
    ~Servers() {
        // The stop command's status is ignored, so the destructor never throws.
        std::system(("/usr/bin/python3 " + kServersScript + " stop " + envFile_).c_str());
    }
    Servers(const Servers&) = delete;
    Servers& operator=(const Servers&) = delete;

    const mailtest::MailServers& get() const { return servers_; }

private:
    // The PID in the name keeps concurrent runs from sharing an env file.
    std::string envFile_ =
        (fs::temp_directory_path() / ("vestrel-mail-bench-" + std::to_string(::getpid()) + ".env"))
            .string();
    mailtest::MailServers servers_;
};

// Set in main before any benchmark is registered. Every benchmark function dereferences it.
Servers* servers = nullptr;

// Keeps the fastest time across rounds. The first call inserts it and later calls only lower it:
// 1.30 s and then 1.20 s leaves 1.20 s.
void Record(bool tls, const std::string& name, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    auto [it, fresh] = bestSeconds[Kind(tls)].emplace(name, seconds);
    if (!fresh) {
        it->second = std::min(it->second, seconds);
    }
}

void BM_OurClient(benchmark::State& state, bool tls) {
    const auto& s = servers->get();
    // Kept for every connection, as the window keeps it.
    const auto systemTrust = std::make_shared<mail::SystemTrust>();
    // A new client is built in every iteration, so each time includes connecting, the TLS
    // handshake and login.
    for (auto _ : state) {
        const auto start = Clock::now();
        mail::Pop3Client client;
        client.settings.host = s.pop3Host;
        client.settings.port = tls ? s.pop3sPort : s.pop3Port;
        client.settings.username = kUser;
        client.settings.password = s.pop3Password;
        if (tls) {
            client.settings.security = mail::Pop3Security::SslTls;
            client.settings.tls.caFile = s.testCaFile.string();
            client.settings.tls.systemTrust = systemTrust;
        }
        client.Connect();
        // The count the server reports sets both the plan and the retrieval loop.
        const int count = client.CheckMessages();
        // The run planned as the check pass plans it, pipelined where the
        // server lists PIPELINING.
        std::vector<int> numbers(static_cast<std::size_t>(count));
        std::iota(numbers.begin(), numbers.end(), 1);
        // The plan has to come before the Retrieve calls, and they then ask for the same numbers
        // in the same order.
        client.PlanRetrievals(std::move(numbers), mail::Pop3Client::Fetch::Whole);
        std::size_t subjects = 0;
        for (int i = 1; i <= count; ++i) {
            // Summing the subject lengths makes the parsed result feed DoNotOptimize, so the
            // parsing cannot be optimized away.
            subjects += client.Retrieve(i).subject.size();
        }
        client.Disconnect();
        benchmark::DoNotOptimize(subjects);
        if (count != kMessages) {
            state.SkipWithError("wrong message count");
        }
        Record(tls, kOurs, Clock::now() - start);
    }
}

// Python times itself between connect and QUIT, so the interpreter's start-up is not counted. The
// time reaches the benchmark through SetIterationTime, because this benchmark uses manual time.
void BM_PythonPoplib(benchmark::State& state, bool tls) {
    const auto& s = servers->get();
    // The trust store is loaded inside the timed part, as our client does it
    // inside Connect.
    const std::string connect =
        tls ? "p=poplib.POP3_SSL('" + s.pop3Host + "'," + std::to_string(s.pop3sPort) +
                  ",context=ssl.create_default_context(cafile='" + s.testCaFile.string() + "'))\n"
            : "p=poplib.POP3('" + s.pop3Host + "'," + std::to_string(s.pop3Port) + ")\n";
    // The script is later placed inside double quotes for the shell, so it uses only single
    // quotes.
    const std::string script =
        "import poplib,ssl,time\n"
        "t=time.perf_counter()\n" +
        connect + "p.user('" + kUser + "');p.pass_('" + s.pop3Password +
        "')\n"
        "n=p.stat()[0]\n"
        "for i in range(1,n+1): p.retr(i)\n"
        "p.quit()\n"
        "print(time.perf_counter()-t)\n";
    for (auto _ : state) {
        FILE* pipe = ::popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
        double seconds = 0;
        // Thanks to short-circuiting, the output is read only from an open pipe, and pclose's
        // nonzero exit marks a failed script.
        if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1 || ::pclose(pipe) != 0) {
            state.SkipWithError("poplib failed");
            break;
        }
        state.SetIterationTime(seconds);
        // The double is turned into Clock::duration so that Record takes one type for all three
        // clients.
        Record(tls, "python poplib (RETR)",
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    }
}

// mpop is timed around the std::system call, so its process start is counted.
void BM_Mpop(benchmark::State& state, bool tls) {
    const auto& s = servers->get();
    const fs::path out = fs::temp_directory_path() / ("vestrel-mpop-" + std::to_string(::getpid()));
    for (auto _ : state) {
        // The maildir and the UIDL file are wiped each time. With --only-new=off, every round
        // downloads the whole mailbox again.
        fs::remove_all(out);
        // Maildir delivery needs new, cur and tmp to exist beforehand.
        for (const char* sub : {"new", "cur", "tmp"}) {
            fs::create_directories(out / "maildir" / sub);
        }
        const std::string command =
            "mpop -q -C /dev/null --host=" + s.pop3Host +
            " --port=" + std::to_string(tls ? s.pop3sPort : s.pop3Port) +
            " --auth=user --user=" + kUser + " --passwordeval='echo " + s.pop3Password + "' " +
            (tls ? "--tls=on --tls-starttls=off --tls-trust-file=" + s.testCaFile.string()
                 : std::string("--tls=off")) +
            " --keep=on --only-new=off --received-header=off --uidls-file=" +
            (out / "uidls").string() + " --delivery=maildir," + (out / "maildir").string();
        const auto start = Clock::now();
        const int rc = std::system(command.c_str());
        const auto elapsed = Clock::now() - start;
        if (rc != 0) {
            state.SkipWithError("mpop failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        Record(tls, "mpop (RETR + maildir delivery)", elapsed);
    }
    // Also runs after a failed iteration's break.
    fs::remove_all(out);
}

// Rounds instead of one benchmark's iterations after another: each round
// runs every client once, plain and over TLS, so that a change in the load of
// a shared machine falls on all of them alike.
constexpr int kRounds = 5;

// Registration order is run order. Each round adds six single-iteration benchmarks (three clients,
// plain and TLS), so five rounds give 30 runs and five samples per client and connection kind.
void RegisterRounds() {
    for (int round = 1; round <= kRounds; ++round) {
        for (const bool tls : {false, true}) {
            const std::string suffix =
                std::string(tls ? "/pop3s" : "/plain") + "/round:" + std::to_string(round);
            // Our client uses real time, because its timing is taken in this process; the other
            // two report manual times.
            benchmark::RegisterBenchmark(("BM_OurClient" + suffix).c_str(), BM_OurClient, tls)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("BM_PythonPoplib" + suffix).c_str(), BM_PythonPoplib, tls)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
            benchmark::RegisterBenchmark(("BM_Mpop" + suffix).c_str(), BM_Mpop, tls)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must come first, so that the benchmark library takes its own flags out of argv.
    benchmark::Initialize(&argc, argv);
    // Lives until main returns, so the servers stay up through the summary.
    Servers started;
    servers = &started;
    RegisterRounds();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::cout << "\nBest of " << kRounds << " rounds, " << kMessages << " messages of about "
              << kMessageSize / 1024 << " KB:\n";
    for (const bool tls : {false, true}) {
        auto& clients = bestSeconds[Kind(tls)];
        std::printf("%s\n", Kind(tls));
        // std::map lists the clients in alphabetical order of their names.
        for (const auto& [name, seconds] : clients) {
            std::printf("  %-32s %8.1f ms\n", name.c_str(), seconds * 1000);
        }
        // 0 means not yet set. The smallest time other than ours wins: poplib 1.8 s and mpop 1.5 s
        // give 1.5 s.
        double reference = 0;
        for (const auto& [name, seconds] : clients) {
            if (name != kOurs && (reference == 0 || seconds < reference)) {
                reference = seconds;
            }
        }
        // Printed only when both sides were recorded. For example, ours at 1.2 s against 1.5 s
        // gives 0.80.
        if (clients.contains(kOurs) && reference > 0) {
            std::printf("  ratio ours / faster reference: %.2f (goal <= 1.00)\n",
                        clients[kOurs] / reference);
        }
    }
    return 0;
}
