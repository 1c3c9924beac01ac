// A watched IMAP folder against the test Dovecot, driven as the window
// drives it, with no window: between checks one connection idles on the
// folder, and when the server announces mail a check runs at once and the
// notification goes to the SMTP catcher; then idling starts again.
//   (1) from the delivery of a message into the maildir to the arrival of
//       its notification at the catcher, over 20 deliveries, each made
//       while the connection idles; its median and its slowest, each next
//       to its goal. The part until the server's announcement is shown
//       beside it.
//   (2) the processor time of the whole process while the connection
//       idles (two minutes, so that one renewal of the idle command falls
//       inside), as a share of one core: its reference is the wall time of
//       the same stretch.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/pass/BenchMailbox.h"
#include "core/files/ProfileFile.h"
#include "core/pass/ConditionLayout.h"
#include "core/settings/DataFiles.h"
#include "core/settings/ExtraSettings.h"
#include "core/settings/MailSettings.h"
#include "core/watch/Watch.h"
#include "core/watch/WatchPorts.h"
#include "jtext/charset.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kDeliveries = 20;
constexpr std::size_t kMessageSize = 4 * 1024;
// Time for the idle connection to log in and reach IDLE before a delivery:
// mail that comes while no connection idles is the interval check's.
constexpr milliseconds kSettle{1500};
constexpr milliseconds kGiveUp{15'000};
constexpr int kIdleSeconds = 120;

const std::string kUser = "idler";
const std::string kCatcherAddress = "notified@example.jp";

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

class QuietView final : public core::WatchView {
public:
    void Log(const std::string& text) override { lines.push_back(text); }
    void ShowProcessing() override {}
    void ShowWaiting() override {}
    void NotifyDesktop(const std::string&, const std::string&) override {}
    void TellError(const std::exception& error) override { lines.emplace_back(error.what()); }
    std::vector<std::string> lines;
};

// One notify row on the subject, matching every generated message.
class OneRowNeeds final : public core::CheckNeeds {
public:
    int RowCount() const override { return 1; }
    std::string Cell(int col, int row) const override {
        if (row != 1) {
            return {};
        }
        switch (col) {
            case kKeywordCol:
                return jtext::ConvertCharset("定例会議", "UTF-8", "CP932", "?");
            case kSubjectCol:
                return std::string(condition_text::kMark);
            case kActionCol:
                return std::string(condition_text::kNotify);
            default:
                return {};
        }
    }
    std::vector<std::string> Destinations() override { return {kCatcherAddress, "", "", "", ""}; }
    void Pause(std::uint32_t ms) override { std::this_thread::sleep_for(milliseconds(ms)); }
    void WhileWaiting() override {}
    core::TokenGrant RenewAccessToken(const std::string&) override {
        throw core::TokenUnavailable("no provider here");
    }
};

// What the idle connection told, from its thread.
struct Announcements {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    std::string failure;

    core::IdleWatch::Events Events() {
        core::IdleWatch::Events events;
        events.newMail = [this] {
            const std::lock_guard lock(mutex);
            ++count;
            changed.notify_all();
        };
        events.failed = [this](const std::string& why) {
            const std::lock_guard lock(mutex);
            failure = why;
            changed.notify_all();
        };
        return events;
    }
    // Waits until more than `seen` announcements came.
    void WaitBeyond(int seen) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, kGiveUp, [&] { return count > seen || !failure.empty(); })) {
            throw std::runtime_error("no announcement from the idle connection");
        }
        if (!failure.empty()) {
            throw std::runtime_error("the idle connection failed: " + failure);
        }
    }
};

MailSettings WatchedFolder(const BenchMailbox& box) {
    MailSettings mail;
    mail.protocol = MailProtocol::Imap;
    mail.pop3Server = box.Host();
    mail.pop3Port = box.ImapPort();
    mail.pop3Security = ConnectionSecurity::None;
    mail.userId = kUser;
    mail.password = box.Password();
    mail.smtpServer = box.SmtpHost();
    mail.smtpPort = box.SmtpPort();
    mail.smtpSecurity = ConnectionSecurity::None;
    mail.mailAddress = "watch@example.jp";
    mail.destinations[0] = kCatcherAddress;
    mail.notifyBy = NotifyBy::Mail;
    return mail;
}

std::size_t CaughtCount(const fs::path& dir) {
    std::error_code ec;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        count += entry.path().extension() == ".eml" ? 1 : 0;
    }
    return count;
}

struct Delivery {
    double announced = 0;  // seconds from the delivery to the server's announcement
    double arrived = 0;    // to the notification at the catcher
};

// A thread that watches the catcher's folder until it holds `count` mails
// and notes when; started at the delivery, so that the time the check takes
// to finish after the send is not counted.
class CatcherWatch {
public:
    CatcherWatch(fs::path dir, std::size_t count, Clock::time_point start)
        : thread_([this, dir = std::move(dir), count, start] {
              while (CaughtCount(dir) < count) {
                  if (Clock::now() - start > kGiveUp) {
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
              seconds_ = Seconds(Clock::now() - start);
          }) {}
    // The seconds to the arrival; negative when it never came.
    double Join() {
        thread_.join();
        return seconds_;
    }

private:
    double seconds_ = -1;
    std::thread thread_;
};

Delivery DeliverOne(const BenchMailbox& box, core::Watch& watch, OneRowNeeds& needs,
                    Announcements& told, int number) {
    int seen = 0;
    {
        const std::lock_guard lock(told.mutex);
        seen = told.count;
    }
    const fs::path catcher = fs::path(box.CatchDir()) / kCatcherAddress;
    const auto start = Clock::now();
    CatcherWatch arrival(catcher, static_cast<std::size_t>(number), start);
    box.Deliver(kUser, GeneratedMessage(number, kMessageSize));
    told.WaitBeyond(seen);
    Delivery result;
    result.announced = Seconds(Clock::now() - start);
    const core::CheckReport report = watch.RunCheck(needs);
    result.arrived = arrival.Join();
    if (report.failed || result.arrived < 0) {
        throw std::runtime_error("delivery " + std::to_string(number) + ": no notification; " +
                                 report.trouble);
    }
    watch.StartIdle(needs, told.Events());
    return result;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void MeasureDeliveries(const BenchMailbox& box, core::Watch& watch, OneRowNeeds& needs,
                       Announcements& told) {
    std::vector<double> arrived;
    std::vector<double> announced;
    for (int number = 1; number <= kDeliveries; ++number) {
        std::this_thread::sleep_for(kSettle);
        const Delivery d = DeliverOne(box, watch, needs, told, number);
        std::printf(
            "  delivery %2d: announced after %6.1f ms, notification caught after %6.1f ms\n",
            number, d.announced * 1000, d.arrived * 1000);
        arrived.push_back(d.arrived);
        announced.push_back(d.announced);
    }
    const double slowest = *std::max_element(arrived.begin(), arrived.end());
    std::printf("\n(1) delivery to notification at the catcher, %d deliveries with IDLE:\n",
                kDeliveries);
    std::printf("    median  %7.1f ms (goal <= 1000 ms)\n", Median(arrived) * 1000);
    std::printf("    slowest %7.1f ms (goal <= 2000 ms)\n", slowest * 1000);
    std::printf("    of which until the server announced it: median %.1f ms, slowest %.1f ms\n",
                Median(announced) * 1000,
                *std::max_element(announced.begin(), announced.end()) * 1000);
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void MeasureIdling(core::Watch& watch, OneRowNeeds& needs, Announcements& told) {
    watch.StartIdle(needs, told.Events());
    std::this_thread::sleep_for(kSettle);  // the login is not idling
    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double wall = Seconds(Clock::now() - wallStart);
    {
        const std::lock_guard lock(told.mutex);
        if (!told.failure.empty()) {
            throw std::runtime_error("the idle connection failed: " + told.failure);
        }
    }
    watch.StopIdle();
    std::printf(
        "\n(2) processor time while idling: %.1f ms in %.1f s of wall time = %.4f %% of a "
        "core (goal <= 0.2 %%)\n",
        cpu * 1000, wall, 100 * cpu / wall);
}

}  // namespace

int main() {
    const fs::path workDir =
        fs::temp_directory_path() / ("vestrel-idle-bench-" + std::to_string(::getpid()));
    fs::create_directories(workDir);
    int status = 0;
    try {
        const BenchMailbox box(kUser, 0, 0);
        // The watch keeps its lists in the working directory.
        fs::current_path(workDir);
        QuietView view;
        UnreadFiles unread;
        core::Watch watch(view, unread);
        const ExtraSettings extra;
        watch.Apply(WatchedFolder(box), extra, core::ProfileFile{});
        watch.Begin();
        OneRowNeeds needs;
        Announcements told;
        if (watch.RunCheck(needs).failed) {  // the first check, of an empty folder
            throw std::runtime_error("the first check failed");
        }
        watch.StartIdle(needs, told.Events());
        MeasureDeliveries(box, watch, needs, told);
        MeasureIdling(watch, needs, told);
        watch.End();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(workDir);
    return status;
}
