// Peak memory of retrieving one very large message from a local POP3 server:
// with Retrieve, which keeps only header fields and text parts, and with the
// whole message in memory (RetrieveRaw + ParseMessage, what retrieval did
// before), measured in the same run. Each retrieval runs in a child process
// of its own, which reports how far its peak resident size (ru_maxrss) grew.
//
// Messages, about 246 MiB each, made on the fly by the server:
//   1  a short ISO-2022-JP text part and a base64 attachment
//   2  text only: ISO-2022-JP body lines (the most a message can make us keep)
//   3  text only, one base64 UTF-8 part of short lines: the body texts'
//      conversion and line-end work on the most text kept
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "core/pass/BodyTexts.h"
#include "jtext/charset.h"
#include "mail/Message.h"
#include "mail/Pop3Client.h"

namespace {

constexpr std::size_t kMessageSize = std::size_t{246} << 20;
constexpr double kMiB = 1024.0 * 1024.0;

// --- the server (a child process; it never holds a whole message) ---

bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string Jis(const std::string& utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "ISO-2022-JP", "?");
}

// Sends message `number` and the terminating line, in pieces of about 1 MiB.
bool SendMessage(int fd, int number) {
    const std::string text =
        Jis("お世話になっております。請求書を添付いたしますので、ご確認ください。") + "\r\n";
    std::string head =
        "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <yamada@example.jp>\r\n"
        "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= " +
        std::to_string(number) +
        "\r\n"
        "Date: Mon, 7 Dec 2026 09:15:00 +0900\r\n"
        "MIME-Version: 1.0\r\n";
    std::string line;
    std::string tail;
    if (number == 1) {
        head +=
            "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
            "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n" +
            text + text +
            "--b1\r\nContent-Type: application/pdf; name=\"invoice.pdf\"\r\n"
            "Content-Disposition: attachment; filename=\"invoice.pdf\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n";
        line = "JVBERi0xLjcKJcfsj6IKNSAwIG9iago8PC9MZW5ndGggNiAwIFIvRmlsdGVyIC9GbGF0ZURlY29k\r\n";
        tail = "--b1--\r\n";
    } else if (number == 2) {
        head += "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n";
        line = text;
    } else {
        head +=
            "Content-Type: multipart/alternative; boundary=b3\r\n\r\n--b3\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n";
        // "あ\nい\nう\nえ\n" in UTF-8, three times: 48 bytes, 64 in base64.
        line = "44GCCuOBhArjgYYK44GICuOBggrjgYQK44GGCuOBiArjgYIK44GECuOBhgrjgYgK\r\n";
        tail = "--b3--\r\n";
    }
    std::string block = head;
    std::size_t sent = 0;
    while (sent + block.size() + tail.size() < kMessageSize) {
        block += line;
        if (block.size() >= (std::size_t{1} << 20)) {
            if (!SendAll(fd, block)) {
                return false;
            }
            sent += block.size();
            block.clear();
        }
    }
    return SendAll(fd, block + tail + ".\r\n");
}

void Serve(int listener) {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        std::string buffer;
        bool open = SendAll(fd, "+OK ready\r\n");
        while (open) {
            char chunk[512];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
            for (auto lf = buffer.find('\n'); open && lf != std::string::npos;
                 lf = buffer.find('\n')) {
                const std::string command = buffer.substr(0, lf);
                buffer.erase(0, lf + 1);
                if (command.starts_with("RETR ")) {
                    open =
                        SendAll(fd, "+OK\r\n") && SendMessage(fd, std::atoi(command.c_str() + 5));
                } else if (command.starts_with("CAPA")) {
                    open = SendAll(fd, "-ERR\r\n");  // a server without capabilities
                } else if (command.starts_with("QUIT")) {
                    (void)SendAll(fd, "+OK bye\r\n");
                    open = false;
                } else {
                    open = SendAll(fd, "+OK\r\n");
                }
            }
        }
        ::close(fd);
    }
}

pid_t serverPid = -1;
int serverPort = 0;

void StartServer() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("server");
        std::exit(1);
    }
    serverPort = ntohs(addr.sin_port);
    serverPid = ::fork();
    if (serverPid == 0) {
        Serve(listener);
        ::_exit(0);
    }
    ::close(listener);
}

// --- the measured client ---

// The process's peak resident size so far, in KiB (VmHWM), after
// ResetPeak() when the kernel allows it; ru_maxrss otherwise.
long PeakRssKiB() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kib = -1;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
                break;
            }
        }
        std::fclose(status);
        if (kib >= 0) {
            return kib;
        }
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Sets the peak to the present resident size, so that the growth measured
// after it is the retrieval's own.
void ResetPeak() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

struct Measure {
    double peakGrowthMiB = 0;
    double seconds = 0;
    std::size_t check = 0;  // something of the result, so that it is used
};

// Runs `retrieve` on a connected client in a child process; it gives a
// number derived from what it got.
Measure InChild(const std::function<std::size_t(mail::Pop3Client&)>& retrieve) {
    int fds[2];
    if (::pipe(fds) != 0) {
        std::exit(1);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Measure m;
        try {
            mail::Pop3Client client;
            client.settings.host = "127.0.0.1";
            client.settings.port = serverPort;
            client.settings.username = "bench";
            client.settings.password = "bench";
            client.Connect();
            ResetPeak();
            const long before = PeakRssKiB();
            const auto start = std::chrono::steady_clock::now();
            m.check = retrieve(client);
            m.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            m.peakGrowthMiB = static_cast<double>(PeakRssKiB() - before) / 1024.0;
            client.Disconnect();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "retrieval failed: %s\n", e.what());
            ::_exit(1);
        }
        if (::write(fds[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    Measure m;
    const bool read = ::read(fds[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m.peakGrowthMiB = -1;
    }
    return m;
}

std::map<std::string, Measure> results;

std::size_t TextSize(const mail::Message& message) {
    std::size_t size = message.subject.size();
    for (const std::string& text : BodyTexts(message)) {
        size += text.size();
    }
    return size;
}

void Run(benchmark::State& state, const std::string& name,
         const std::function<std::size_t(mail::Pop3Client&)>& retrieve) {
    for (auto _ : state) {
        const Measure m = InChild(retrieve);
        if (m.peakGrowthMiB < 0) {
            state.SkipWithError("the retrieval failed");
            break;
        }
        state.SetIterationTime(m.seconds);
        state.counters["peak_MiB"] = m.peakGrowthMiB;
        results[name] = m;
    }
}

void BM_AttachmentKeptTextOnly(benchmark::State& state) {
    Run(state, "attachment: Retrieve + body texts",
        [](mail::Pop3Client& client) { return TextSize(client.Retrieve(1)); });
}

void BM_AttachmentWholeMessage(benchmark::State& state) {
    Run(state, "attachment: whole message (RetrieveRaw + parse)", [](mail::Pop3Client& client) {
        const auto raw = client.RetrieveRaw(1);
        return raw ? TextSize(mail::ParseMessage(*raw)) : 0;
    });
}

void BM_TextOnlyKeptText(benchmark::State& state) {
    Run(state, "text only: Retrieve + body texts",
        [](mail::Pop3Client& client) { return TextSize(client.Retrieve(2)); });
}

void BM_Base64TextKeptText(benchmark::State& state) {
    Run(state, "base64 text: Retrieve + body texts",
        [](mail::Pop3Client& client) { return TextSize(client.Retrieve(3)); });
}

BENCHMARK(BM_AttachmentKeptTextOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttachmentWholeMessage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextOnlyKeptText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64TextKeptText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    StartServer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::kill(serverPid, SIGTERM);
    ::waitpid(serverPid, nullptr, 0);

    std::printf("\nPeak memory growth retrieving a message of %.0f MiB (goal < 100 MB):\n",
                static_cast<double>(kMessageSize) / kMiB);
    for (const auto& [name, m] : results) {
        std::printf("  %-50s %7.1f MiB  %6.2f x message  %6.2f s\n", name.c_str(), m.peakGrowthMiB,
                    m.peakGrowthMiB * kMiB / static_cast<double>(kMessageSize), m.seconds);
    }
    const std::string ours = "attachment: Retrieve + body texts";
    const std::string whole = "attachment: whole message (RetrieveRaw + parse)";
    if (results.contains(ours) && results.contains(whole) && results[whole].peakGrowthMiB > 0) {
        std::printf("  ratio kept text only / whole message: %.3f\n",
                    results[ours].peakGrowthMiB / results[whole].peakGrowthMiB);
    }
    return 0;
}
