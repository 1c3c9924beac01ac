#pragma once

// What the watch's tests share: a view that records, a port where nothing
// listens, and the POP3 sessions of the scripted server.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/pass/ConditionLayout.h"
#include "core/settings/MailboxFiles.h"
#include "core/watch/CheckInputs.h"
#include "core/watch/Watch.h"
#include "tests/settings/TempDir.h"

#include "core/watch/LogText.h"
#include "core/watch/WatchPorts.h"
#include "tests/servers/ScriptedServer.h"

namespace watchtest {

class FakeView final : public core::WatchView {
public:
    std::vector<std::string> logs;  // as UTF-8
    std::vector<std::pair<std::string, std::string>> desktop;
    void Log(const std::string& text) override { logs.push_back(core::Utf8Of(text)); }
    void ShowProcessing() override {}
    void ShowWaiting() override {}
    void NotifyDesktop(const std::string& title, const std::string& text) override {
        desktop.emplace_back(title, text);
    }
    void TellError(const std::exception& error) override { logs.emplace_back(error.what()); }
};

// A port where nothing listens: bound, then closed again.
inline int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline const mailtest::Conversation kLogin = {
    "S: +OK ready", "C: CAPA", "S: -ERR", "C: USER joe", "S: +OK", "C: PASS pw", "S: +OK in"};

inline mailtest::Conversation Session(mailtest::Conversation middle) {
    mailtest::Conversation script = kLogin;
    script.insert(script.end(), middle.begin(), middle.end());
    script.insert(script.end(), {"C: QUIT", "S: +OK bye"});
    return script;
}

// A message of the scripted mailbox: its subject and the minute of its Date
// (Japan's time, 5 March 2026 at 09:mm).
struct Mail {
    std::string subject;
    int minute = 0;
};

inline std::string DateOf(int minute) {
    const std::string mm = (minute < 10 ? "0" : "") + std::to_string(minute);
    return "Thu, 5 Mar 2026 09:" + mm + ":00 +0900";
}

// STAT and RETR of every message, in order.
inline mailtest::Conversation Retrievals(const std::vector<Mail>& mails) {
    mailtest::Conversation steps = {"C: STAT", "S: +OK " + std::to_string(mails.size()) + " 1000"};
    for (std::size_t i = 0; i < mails.size(); ++i) {
        steps.insert(steps.end(),
                     {"C: RETR " + std::to_string(i + 1), "S: +OK",
                      "B: From: Taro <taro@example.jp>\\r\\nSubject: " + mails[i].subject +
                          "\\r\\nDate: " + DateOf(mails[i].minute) + "\\r\\n\\r\\nbody\\r\\n",
                      "S: ."});
    }
    return steps;
}

// One row: keyword, the subject searched, action.
inline core::CheckInputs::Row Row(const std::string& keyword, std::string_view action) {
    return {keyword, std::string(condition_text::kMark), "", "", std::string(action), ""};
}

// A mailbox on the scripted POP3 server at `port` (user joe, password pw),
// checked every 5 minutes; mail goes to an SMTP port where nothing listens.
inline MailSettings ScriptedMailbox(int port) {
    MailSettings mail;
    mail.pop3Server = "127.0.0.1";
    mail.pop3Port = port;
    mail.userId = "joe";
    mail.password = "pw";
    mail.smtpServer = "127.0.0.1";
    mail.smtpPort = ClosedPort();
    mail.mailAddress = "watch@example.jp";
    mail.intervalMinutes = 5;
    return mail;
}

// The first mailbox's watch in a directory of its own, checking the
// scripted server with the rows of the test; notifications on the desktop.
class RowsWatchTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    void Use(int port, int deleteLimit = 20, int troublePasses = 3) {
        MailSettings mail = ScriptedMailbox(port);
        mail.notifyBy = NotifyBy::Desktop;
        extra_.deleteLimit = deleteLimit;
        extra_.troublePasses = troublePasses;
        watch_->Apply(std::move(mail), extra_, core::ProfileFile{});
        watch_->ReadLists([](const core::FileError& error) { FAIL() << error.what(); });
        watch_->Begin();
    }
    // The program closed and started anew on the same files.
    void Restart() {
        const MailSettings mail = watch_->Settings();
        watch_ = std::make_unique<core::Watch>(view_, unread_);
        Use(mail.pop3Port, extra_.deleteLimit, extra_.troublePasses);
    }
    [[nodiscard]] core::SnapshotNeeds Needs() const {
        core::CheckInputs inputs;
        inputs.rows = rows_;
        inputs.destinations = {"to@example.jp", "", "", "", ""};
        return core::SnapshotNeeds(std::move(inputs), std::make_shared<core::CheckCancel>());
    }
    core::CheckReport Check() {
        auto needs = Needs();
        return watch_->RunCheck(needs);
    }

    TempDir dir_;
    std::filesystem::path previous_;
    UnreadFiles unread_;
    FakeView view_;
    ExtraSettings extra_;
    std::vector<core::CheckInputs::Row> rows_;
    std::unique_ptr<core::Watch> watch_ = std::make_unique<core::Watch>(view_, unread_);
};

}  // namespace watchtest
