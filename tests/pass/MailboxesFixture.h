#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "tests/pass/PassFixture.h"

// The pass fixture's window with a second mailbox beside the first: the
// first is the fixture's POP3 user, the second another Dovecot user. Every
// message box is answered `answer` (or its only button) and kept in `shown`.
class MailboxesTest : public PassTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Names the mailbox the page shows, typed into the bar and ended with
    // Return unless `confirm` is false.
    void NameShown(const char* utf8, bool confirm = true);
    // Names the first mailbox kFirst, adds one with the bar, names it
    // kSecond and fills its page for `second_` on Dovecot's IMAP port, or
    // its POP3 port.
    // Shows mailbox `index` on the page, as chosen in the bar's list.
    void Choose(int index);
    void AddSecond(MailProtocol protocol = MailProtocol::Imap);
    // A notify row on the subject limited to the mailbox `utf8`, made with
    // the condition editor.
    void AddConditionFor(const char* keyword, const char* utf8);
    // Starts monitoring with b1 (the question answered yes), waits until
    // every mailbox's first check is over and stops.
    void CheckAllOnce();
    // The job log's lines that report a notification.
    [[nodiscard]] std::vector<std::string> NotifiedLines() const;

    std::string second_ = mailtest::MailServers::UniqueName("second");
    QString answer = msgbox::kYes;
    std::vector<msgbox::Shown> shown;
};

inline constexpr const char* kFirst = "プロバイダ";
inline constexpr const char* kSecond = "会社";

// Every file (path to its bytes) and directory (path ending in '/') below
// `root`, paths relative to it.
using Tree = std::map<std::string, std::string>;
[[nodiscard]] Tree Snapshot(const std::filesystem::path& root);
[[nodiscard]] std::string ReadBytes(const std::filesystem::path& file);
