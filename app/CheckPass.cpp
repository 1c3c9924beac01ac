/*
 * Runs one pass over a POP3 mailbox against the condition rows of the main window. Run logs in and
 * hands each message number to Examine. Examine skips a message whose stamp-plus-subject key is
 * already in the send list. Otherwise it sweeps the rows three times, notify then forward then
 * delete, and records the key once any row matched. The body texts of the message under
 * examination are kept in the shared bodyList_ for RowMatches.
 */
#include "app/CheckPass.h"

#include <algorithm>
#include <exception>

#include "app/BodyTexts.h"
#include "app/MailComposer.h"
#include "app/PassTexts.h"
#include "app/SendList.h"

namespace {

constexpr int kKeywordCol = 0;
constexpr int kSubjectCol = 1;
constexpr int kSenderCol = 2;
constexpr int kBodyCol = 3;
constexpr int kActionCol = 4;

}  // namespace

bool KeywordOccurs(std::string_view keyword, std::string_view text) {
    return !keyword.empty() && text.find(keyword) != std::string_view::npos;
}

void CheckPass::Run() {
    window_.ShowProcessing();
    const bool loggedIn = LogIn();
    if (loggedIn) {
        // Messages are numbered 1 to count, as POP3 numbers them; a count of zero or less examines
        // nothing.
        const int count = mailbox_.CheckMessages();
        for (int number = 1; number <= count; ++number) {
            Examine(number);
        }
        // If QUIT fails, the window is still put back to waiting before the error goes on. An
        // error out of Examine skips both.
        try {
            mailbox_.Disconnect();
        } catch (...) {
            window_.ShowWaiting();
            throw;
        }
    }
    window_.ShowWaiting();
}

bool CheckPass::LogIn() {
    try {
        mailbox_.Connect();
        return true;
    } catch (const std::exception&) {
        window_.MakeLog(std::string(pass_text::kLoginFailed));
        return false;
    }
}

void CheckPass::Examine(int number) {
    Facts facts;
    {
        const mail::Message message = mailbox_.Retrieve(number);
        facts.subject = TrimControlBytes(message.subject);
        facts.stamp = message.date.Stamp();
        facts.key = facts.stamp + facts.subject;
        if (sendList_.Contains(facts.key)) {
            return;
        }
        facts.sender = message.SenderText();
        bodyList_ = BodyTexts(message);
    }

    // Every sweep runs even after an earlier one matched, so one message can be notified,
    // forwarded and deleted. `acted` is or-ed after the call so it never cuts a sweep short.
    bool acted = Sweep(Action::Notify, number, facts);
    acted = Sweep(Action::Forward, number, facts) || acted;
    acted = Sweep(Action::Delete, number, facts) || acted;
    if (acted) {
        sendList_.Append(facts.key);
    }
}

bool CheckPass::Sweep(Action action, int number, const Facts& facts) {
    std::string_view actionName;
    switch (action) {
        case Action::Notify:
            actionName = pass_text::kActionNotify;
            break;
        case Action::Forward:
            actionName = pass_text::kActionForward;
            break;
        case Action::Delete:
            actionName = pass_text::kActionDelete;
            break;
    }
    // Rows are read when they are tested, not before: the user may edit the
    // list during the pauses after each mail sent.
    const int count = window_.JokenCount();
    bool matched = false;
    bool deleted = false;
    for (int row = 1; row <= count; ++row) {
        // A row takes part only in the sweep whose name its action cell holds exactly.
        if (window_.Cell(kActionCol, row) != actionName) {
            continue;
        }
        const std::string keyword = window_.Cell(kKeywordCol, row);
        if (!RowMatches(row, keyword, facts)) {
            continue;
        }
        matched = true;
        // The server refuses a second DELE of one message in the same
        // session, so only the first matching delete row acts.
        if (action == Action::Delete && deleted) {
            continue;
        }
        Act(action, number, facts, keyword);
        deleted = deleted || action == Action::Delete;
    }
    return matched;
}

bool CheckPass::RowMatches(int row, const std::string& keyword, const Facts& facts) const {
    // A column counts when its cell holds the mark. Subject is tried first, then sender, then each
    // body text, and the first hit ends the search.
    const auto marked = [&](int col) { return window_.Cell(col, row) == pass_text::kMark; };
    if (marked(kSubjectCol) && KeywordOccurs(keyword, facts.subject)) {
        return true;
    }
    if (marked(kSenderCol) && KeywordOccurs(keyword, facts.sender)) {
        return true;
    }
    return marked(kBodyCol) &&
           std::any_of(bodyList_.begin(), bodyList_.end(),
                       [&](const std::string& text) { return KeywordOccurs(keyword, text); });
}

void CheckPass::Act(Action action, int number, const Facts& facts, const std::string& keyword) {
    std::string_view logHead;
    switch (action) {
        case Action::Notify:
            window_.Tuuchi(facts.subject, facts.sender, keyword, facts.stamp);
            logHead = pass_text::kNotifiedSubject;
            break;
        case Action::Forward:
            window_.Tensou(facts.subject, facts.sender);
            logHead = pass_text::kForwardedSubject;
            break;
        case Action::Delete:
            mailbox_.Delete(number);
            logHead = pass_text::kDeletedSubject;
            break;
    }
    // The log line reads: action head, subject, sender label, sender, keyword label, keyword.
    std::string line(logHead);
    line.append(facts.subject).append(pass_text::kLogSender).append(facts.sender);
    line.append(pass_text::kLogKeyword).append(keyword);
    window_.MakeLog(line);
}
