// Two mailboxes in the window: a mail waits in the second, "check now" is
// asked, and the time runs until its notification reaches the SMTP catcher.
// The first mailbox's server either answers an empty mailbox (the reference)
// or greets and then says nothing more, so that the first mailbox's check
// hangs on it for the read time-out while the second's goes through. While
// the mail is on its way, the window's event loop is timed too: the longest
// it did not answer.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/app/MailboxesBench.h"
#include "bench/app/MailboxesWindow.h"
#include "bench/pass/BenchMailbox.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMessageSize = 4 * 1024;
constexpr int kGiveUpMs = 15'000;

// A POP3 server that greets every connection and then never answers.
class SilentServer {
public:
    SilentServer() {
        if (!server_.listen(QHostAddress::LocalHost)) {
            throw std::runtime_error("the silent server cannot listen");
        }
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->write("+OK ready\r\n");
                sockets_.push_back(socket);
            }
        });
    }
    ~SilentServer() { Close(); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    [[nodiscard]] int Port() const { return server_.serverPort(); }
    // Hangs up on every client: a check waiting on it ends at once.
    void Close() {
        for (QTcpSocket* socket : sockets_) {
            socket->abort();
        }
        sockets_.clear();
        server_.close();
    }

private:
    QTcpServer server_;
    std::vector<QTcpSocket*> sockets_;  // children of server_
};

std::size_t CaughtCount(const fs::path& dir) {
    std::error_code ec;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        count += entry.path().extension() == ".eml" ? 1 : 0;
    }
    return count;
}

struct Round {
    double ms = -1;  // to the notification; negative when it never came
    double longestStallMs = 0;
};

// Asks for the checks and runs the event loop until the catcher holds
// `count` mails, looking every 2 ms; the gaps between the looks are the
// window's stalls.
Round CheckUntilCaught(TfrmVestrelMain& window, const fs::path& catcher, std::size_t count) {
    Round round;
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer look;
    qint64 lastLook = 0;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        round.longestStallMs = std::max(round.longestStallMs, double(now - lastLook) / 1e6);
        lastLook = now;
        if (CaughtCount(catcher) >= count) {
            round.ms = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        } else if (now > qint64(kGiveUpMs) * 1'000'000) {
            loop.quit();
        }
    });
    clock.start();
    window.AskForPass();
    look.start(2);
    loop.exec();
    return round;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Case {
    std::string quietUser;     // the first mailbox's user when its server answers
    std::string notifiedUser;  // the second mailbox's
    std::string destination;
    bool firstSilent = false;
};

DeliveryFigures Deliveries(BenchWindow& bench, const BenchMailbox& servers, const Case& names,
                           int rounds) {
    const fs::path catcher = fs::path(servers.CatchDir()) / names.destination;
    std::vector<double> ms;
    DeliveryFigures figures;
    for (int number = 1; number <= rounds; ++number) {
        if (!SpinUntil([&] { return bench.Counting(1); }, kGiveUpMs)) {
            throw std::runtime_error("the second mailbox's check did not end");
        }
        bench.ThrowIfFailed(1);
        if (names.firstSilent && !bench->Mailbox(0).Checking()) {
            throw std::runtime_error("the first mailbox's check is not held by its silent server");
        }
        servers.Deliver(names.notifiedUser, GeneratedMessage(number, kMessageSize));
        const Round round = CheckUntilCaught(*bench, catcher, std::size_t(number));
        if (round.ms < 0) {
            throw std::runtime_error("delivery " + std::to_string(number) + ": no notification");
        }
        std::printf("  delivery %2d: notification caught after %6.1f ms, longest stall %5.1f ms\n",
                    number, round.ms, round.longestStallMs);
        ms.push_back(round.ms);
        figures.longestStallMs = std::max(figures.longestStallMs, round.longestStallMs);
    }
    figures.medianMs = Median(ms);
    figures.slowestMs = *std::max_element(ms.begin(), ms.end());
    return figures;
}

}  // namespace

DeliveryFigures MeasureDelivery(const fs::path& dir, const BenchMailbox& servers, bool firstSilent,
                                int rounds) {
    const std::string tag = firstSilent ? "silent" : "answering";
    const Case names{"mbquiet-" + tag, "mbnotified-" + tag, tag + "@example.jp", firstSilent};
    SilentServer silent;
    BenchDirectory layout;
    layout.accounts = {
        {servers.Host(), firstSilent ? silent.Port() : servers.Port(), names.quietUser},
        {servers.Host(), servers.Port(), names.notifiedUser}};
    layout.password = servers.Password();
    layout.smtpHost = servers.SmtpHost();
    layout.smtpPort = servers.SmtpPort();
    layout.destination = names.destination;
    servers.AddMessages(names.quietUser, 1, 0, 0);
    servers.AddMessages(names.notifiedUser, 1, 0, 0);
    WriteBenchDirectory(dir, layout);

    BenchWindow bench(dir);
    bench.Start();
    std::printf("%s, the first mailbox's server %s:\n", dir.filename().c_str(),
                firstSilent ? "silent after its greeting" : "answering");
    const DeliveryFigures figures = Deliveries(bench, servers, names, rounds);
    // The silent server hangs up, so that the check waiting on it ends.
    bench->Stop();
    silent.Close();
    bench.StopAndWait(90'000);
    return figures;
}
