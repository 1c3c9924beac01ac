#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/VestrelMain.h"
#include "core/watch/CheckReport.h"
#include "platform/MessageBox.h"
#include "tests/pass/SjisText.h"
#include "tests/servers/MailServers.h"

enum class Place { Subject = 1, Sender = 2, Body = 4 };
constexpr int operator|(Place a, Place b) {
    return static_cast<int>(a) | static_cast<int>(b);
}
constexpr int kSubject = static_cast<int>(Place::Subject);
constexpr int kSender = static_cast<int>(Place::Sender);
constexpr int kBody = static_cast<int>(Place::Body);

// A fresh window, in a fresh working directory, set up against the test
// run's Dovecot and SMTP catcher with a POP3 user and addresses of its own.
// The pass is run the way the monitoring loop runs it.
class PassTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Appends a condition row: keyword and action in UTF-8, places searched.
    void AddCondition(const char* keyword, int places, const char* action);
    // Puts the addresses into eSend1 ... eSend5 (UTF-8, as typed).
    void SetDestinations(const std::vector<std::string>& fields);
    void Seed(const std::string& raw) { servers_.Seed(user_, raw); }
    // Runs one pass with the settings page as it is now, as a start would
    // take it; what it throws goes to the test.
    core::CheckReport Pass();
    // Starts monitoring as F1 would (the message boxes are the caller's to
    // answer), runs `passes` passes one right after the other, and stops.
    // `between`, when given, runs after each pass but the last with the
    // number of passes done.
    void Monitor(int passes, const std::function<void(int)>& between = {});

    // The job log's entry texts (without their time), CP932.
    [[nodiscard]] std::vector<std::string> LogTexts() const;
    [[nodiscard]] std::vector<std::string> Keys();
    [[nodiscard]] std::vector<std::string>& Body();
    [[nodiscard]] std::string Address(const std::string& tag) const;
    // The messages left in the mailbox once `expected` are left, or at a
    // deadline: Dovecot removes deleted messages just after the QUIT that the
    // client sends without awaiting the reply.
    [[nodiscard]] std::vector<std::string> LeftInMailbox(std::size_t expected) const;

    mailtest::MailServers servers_ = mailtest::MailServers::FromEnvironment();
    std::string user_ = mailtest::MailServers::UniqueName("pass");
    QString originalDir_ = QDir::currentPath();
    QTemporaryDir dir_;
    std::unique_ptr<TfrmVestrelMain> window_;
    TfrmVestrelMain& w() { return *window_; }
};

// The caught mail's header `name` unfolded, and its body lines (CR LF split)
// converted from JIS to Shift_JIS.
[[nodiscard]] std::string HeaderOf(const std::string& data, const std::string& name);
[[nodiscard]] std::vector<std::string> BodyLinesOf(const std::string& data);
