#include "core/pass/CheckPass.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "core/pass/BodyTexts.h"
#include "core/pass/ConditionLayout.h"
#include "core/pass/MailComposer.h"
#include "core/pass/PassTexts.h"
#include "core/watch/CopyList.h"
#include "core/watch/DeletionList.h"
#include "core/watch/SendList.h"
#include "jtext/charset.h"
#include "mail/MailError.h"

namespace {

// The name of one mail of a message in the copy list: the action, which of
// the rows of that action and keyword it is, and the keyword.
std::string MailName(std::string_view action, int occurrence, const std::string& keyword) {
    return std::string(action) + " " + std::to_string(occurrence) + " " + keyword;
}

// An error's text (UTF-8 where it is not already Shift_JIS) as one log line's
// Shift_JIS bytes.
std::string LogWords(std::string_view text) {
    auto strict = jtext::ConvertCharsetStrict(text, "UTF-8", "CP932");
    std::string words = strict ? std::move(*strict)
                               : jtext::ConvertCharset(text, "UTF-8", "CP932", jtext::kGetaMark);
    for (char& c : words) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    return words;
}

std::runtime_error TooManyRefused(int announced, int last) {
    return std::runtime_error(
        "POP3サーバーは" + std::to_string(announced) + "通のメールがあると答えましたが、" +
        std::to_string(CheckPass::kMaxRefusedInARow) + "通続けて取り出しを断りました(メール番号" +
        std::to_string(last) + "まで). チェックを中止しました.");
}

// The key as the versions that turned every byte below 0x20 of a subject
// into a space (a tab among them) stored it. The stamp is digits and no byte
// of a double-byte character is that low, so only those bytes change.
std::string EarlierKeyOf(std::string_view key) {
    std::string earlier(key);
    std::replace_if(
        earlier.begin(), earlier.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; },
        ' ');
    return earlier;
}

bool HoldsControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

bool KeywordOccurs(std::string_view keyword, std::string_view text) {
    return !keyword.empty() && text.find(keyword) != std::string_view::npos;
}

// The copies of one mail of the message under examination, as the copy list
// and this pass know them.
class CheckPass::MessageCopies final : public MailCopies {
public:
    MessageCopies(CheckPass& pass, Facts& facts, std::string mail)
        : pass_(pass),
          facts_(facts),
          mail_(std::move(mail)),
          serverFailed_(pass.mailServerFailed_) {}

    bool ShouldSend(const std::string& destination) override {
        asked_ = true;
        if (pass_.copies_.Done(facts_.key, mail_, destination)) {
            return false;
        }
        if (serverFailed_ && destination != kDesktopDestination) {
            facts_.copiesLeft = true;
            return false;
        }
        return true;
    }
    void Sent(const std::string& destination) override {
        pass_.copies_.Add(facts_.key, mail_, destination, CopyList::Outcome::Sent);
        sent_ = true;
        if (destination != kDesktopDestination) {
            pass_.mailServerFailed_ = false;
        }
    }
    void Refused(const std::string& destination, const mail::MailError& error) override {
        const bool forGood = RefusedForGood(error);
        if (forGood) {
            pass_.copies_.Add(facts_.key, mail_, destination, CopyList::Outcome::Refused);
        } else {
            facts_.copiesLeft = true;
        }
        pass_.mailServerFailed_ = dynamic_cast<const mail::MessageRefused*>(&error) == nullptr;
        pass_.LogUnsent(facts_, destination, error, forGood);
    }
    // A copy went out, or there was no destination to send to: the action
    // took place and has its log line. Not when every destination had its
    // copy before, or none could be sent.
    [[nodiscard]] bool Acted() const { return sent_ || !asked_; }

private:
    CheckPass& pass_;
    Facts& facts_;
    std::string mail_;
    bool serverFailed_;
    bool asked_ = false;
    bool sent_ = false;
};

void CheckPass::Run() {
    host_.ShowProcessing();
    if (LogIn()) {
        try {
            ExamineAll();
        } catch (...) {
            ReportUncommittedDeletions();
            throw;
        }
        try {
            mailbox_.Disconnect();
        } catch (...) {
            ReportUncommittedDeletions();
            host_.ShowWaiting();
            throw;
        }
        CommitDeletions();
    }
    host_.ShowWaiting();
}

bool CheckPass::LogIn() {
    try {
        mailbox_.Connect();
        return true;
    } catch (const std::exception& error) {
        host_.Log(mailbox_.LoginFailedText());
        host_.LoginFailed(error);
        return false;
    }
}

void CheckPass::ExamineAll() {
    const int count = mailbox_.CheckMessages();
    loginDelay_ = mailbox_.LoginDelaySeconds();
    examined_.Rebase(Basis());
    headersOnly_ = HeadersSuffice();
    // The ids stay in `listed`; the rest only looks at them.
    const auto listed = mailbox_.UniqueIds();
    std::unordered_map<int, std::string_view> ids;
    long long known = 0;
    if (listed) {
        std::vector<std::string_view> still;
        still.reserve(listed->size());
        ids.reserve(listed->size());
        for (const auto& entry : *listed) {
            still.push_back(entry.id);
            ids.emplace(entry.number, entry.id);
        }
        examined_.KeepOnly(still);
        for (const auto& [number, id] : ids) {
            known += number >= 1 && number <= count && !id.empty() && examined_.Contains(id);
        }
    }
    deferDeletions_ = MayHoldBack(count - known, count);
    ExamineRuns(count, ids);
    SettleDeletions(count);
}

// In runs of a bounded size, so that a server announcing billions of
// messages costs no memory; each run is planned, so that the mailbox can ask
// for it ahead.
void CheckPass::ExamineRuns(int count, const std::unordered_map<int, std::string_view>& ids) {
    int refusedInARow = 0;
    std::vector<MessageId> run;
    // Counted in 64 bits: the count may be the largest int.
    for (long long next = 1; next <= count;) {
        run.clear();
        for (; next <= count && run.size() < kRunLength; ++next) {
            const int number = static_cast<int>(next);
            const auto found = ids.find(number);
            const std::string_view id = found == ids.end() ? std::string_view() : found->second;
            if (!id.empty() && examined_.Contains(id)) {
                continue;
            }
            run.push_back({number, std::string(id)});
        }
        std::vector<int> numbers(run.size());
        std::transform(run.begin(), run.end(), numbers.begin(),
                       [](const MessageId& message) { return message.number; });
        mailbox_.Plan(numbers, headersOnly_);
        for (const MessageId& message : run) {
            if (host_.StopRequested()) {
                return;
            }
            refusedInARow = Examine(message) ? 0 : refusedInARow + 1;
            if (refusedInARow == kMaxRefusedInARow) {
                throw TooManyRefused(count, message.number);
            }
            host_.Progress(message.number, count);
        }
    }
}

// The mailbox cell stays out: the watch is given its own rows alone, and an
// examined memory of a file without that cell keeps its basis.
std::string CheckPass::Basis() const {
    std::vector<std::string> cells;
    const int rows = host_.RowCount();
    for (int row = 1; row <= rows; ++row) {
        for (int col = 0; col < kRuleColumns; ++col) {
            cells.push_back(host_.Cell(col, row));
        }
    }
    return ExaminationBasis(mailbox_.Identity(), cells);
}

bool CheckPass::HeadersSuffice() const {
    const int rows = host_.RowCount();
    for (int row = 1; row <= rows; ++row) {
        if (host_.Cell(kBodyCol, row) == condition_text::kMark) {
            return false;
        }
    }
    return true;
}

bool CheckPass::Examine(const MessageId& id) {
    Facts facts;
    facts.id = id.id;
    facts.number = id.number;
    const bool read = Examine(id, facts);
    if (facts.looked) {
        host_.Looked(ViewOf(facts));
    }
    return read;
}

PassMessage CheckPass::ViewOf(const Facts& facts) {
    PassMessage view;
    view.number = facts.number;
    view.dateHeader = facts.dateHeader;
    view.stamp = facts.stamp;
    view.sender = facts.sender;
    view.subject = facts.subject;
    view.key = facts.key;
    view.handled = facts.handled;
    view.matches = facts.matches;
    return view;
}

bool CheckPass::Examine(const MessageId& id, Facts& facts) {
    const int number = id.number;
    bool retryDeletion = false;
    try {
        auto message = headersOnly_ ? mailbox_.RetrieveHeaders(number) : mailbox_.Retrieve(number);
        if (!message) {
            return false;
        }
        facts.subject = TrimControlBytes(message->subject);
        facts.stamp = message->date.Stamp();
        facts.key = facts.stamp + facts.subject;
        facts.dateHeader = message->dateHeader;
        facts.sender = message->SenderText();
        facts.looked = true;
        if (Handled(facts.key)) {
            facts.handled = true;
            retryDeletion = deletions_.Contains(facts.key);
            if (!retryDeletion) {
                Examined(facts);
                return true;
            }
            facts.keyKept = true;
        }
        bodyList_.clear();
        if (message->headerOnly && !retryDeletion && ForwardRowMatches(facts)) {
            message = mailbox_.Retrieve(number);  // the forward carries the body
            if (!message) {
                return false;
            }
        }
        bodyList_ = BodyTexts(*message);
    } catch (const mail::MessageTooLarge&) {
        // Read to its end and passed over: the session is still in step, and
        // a later pass need not read it again.
        host_.Log(std::string(pass_text::kTooLargeSkipped) + std::to_string(number));
        facts.looked = false;
        Examined(facts);
        return true;
    }

    if (retryDeletion) {
        Sweep(Action::Delete, facts);
        if (!facts.deletionMarked) {
            deletions_.Remove(facts.key);  // no delete row wants it any more
            Examined(facts);
        }
        return true;
    }
    Handle(facts);
    return true;
}

// Notifies and forwards the message, keeps its key, then deletes it.
void CheckPass::Handle(Facts& facts) {
    bool acted = Sweep(Action::Notify, facts);
    acted = Sweep(Action::Forward, facts) || acted;
    if (facts.copiesLeft) {
        // Not handled yet: neither kept nor deleted nor remembered as
        // examined, so that the next pass sends the copies still missing.
        copiesLeft_.insert(facts.key);
        return;
    }
    if (acted) {
        KeepKey(facts);
    }
    Sweep(Action::Delete, facts);
    if (facts.deletionMarked && !facts.keyKept) {
        deletedOnly_.insert(facts.key);
    }
    // A message marked for deletion is gone after the QUIT; without the
    // QUIT it must be examined again, so it is never remembered.
    if (!facts.deletionMarked) {
        Examined(facts);
    }
}

bool CheckPass::ForwardRowMatches(const Facts& facts) const {
    const int rows = host_.RowCount();
    for (int row = 1; row <= rows; ++row) {
        if (host_.Cell(kActionCol, row) == condition_text::kForward &&
            RowMatches(row, host_.Cell(kKeywordCol, row), facts)) {
            return true;
        }
    }
    return false;
}

void CheckPass::Examined(const Facts& facts) {
    if (!facts.id.empty()) {
        examined_.Add(facts.id);
    }
}

bool CheckPass::Handled(const std::string& key) const {
    if (sendList_.Contains(key) || deletedOnly_.contains(key) || copiesLeft_.contains(key)) {
        return true;
    }
    // A message handled by such a version is known by that key in the file;
    // keys are added in the subject's own bytes.
    return HoldsControlByte(key) && sendList_.Contains(EarlierKeyOf(key));
}

bool CheckPass::Sweep(Action action, Facts& facts) {
    std::string_view actionName;
    switch (action) {
        case Action::Notify:
            actionName = condition_text::kNotify;
            break;
        case Action::Forward:
            actionName = condition_text::kForward;
            break;
        case Action::Delete:
            actionName = condition_text::kDelete;
            break;
    }
    // Rows are read when they are tested, not before: the user may edit the
    // list during the pauses after each mail sent.
    const int count = host_.RowCount();
    bool matched = false;
    bool deleted = false;
    std::unordered_map<std::string, int> occurrences;
    for (int row = 1; row <= count; ++row) {
        if (host_.Cell(kActionCol, row) != actionName) {
            continue;
        }
        const std::string keyword = host_.Cell(kKeywordCol, row);
        if (!RowMatches(row, keyword, facts)) {
            continue;
        }
        matched = true;
        // The server refuses a second DELE of one message in the same
        // session, so only the first matching delete row acts.
        if (action == Action::Delete && deleted) {
            continue;
        }
        Act(action, row, facts, keyword, ++occurrences[keyword]);
        deleted = deleted || action == Action::Delete;
    }
    return matched;
}

bool CheckPass::RowMatches(int row, const std::string& keyword, const Facts& facts) const {
    const auto marked = [&](int col) { return host_.Cell(col, row) == condition_text::kMark; };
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

void CheckPass::Act(Action action, int row, Facts& facts, const std::string& keyword,
                    int occurrence) {
    std::string_view logHead;
    switch (action) {
        case Action::Notify: {
            MessageCopies copies(*this, facts,
                                 MailName(condition_text::kNotify, occurrence, keyword));
            host_.Notify(facts.subject, facts.sender, keyword, facts.stamp, copies);
            if (!copies.Acted()) {
                return;
            }
            logHead = pass_text::kNotifiedSubject;
            break;
        }
        case Action::Forward: {
            MessageCopies copies(*this, facts,
                                 MailName(condition_text::kForward, occurrence, keyword));
            host_.Forward(facts.subject, facts.sender, copies);
            if (!copies.Acted()) {
                return;
            }
            logHead = pass_text::kForwardedSubject;
            break;
        }
        case Action::Delete:
            Delete(row, facts, keyword);
            return;
    }
    facts.matches.push_back({row, action, keyword});
    LogAction(logHead, facts.subject, facts.sender, keyword);
}

void CheckPass::LogAction(std::string_view head, const std::string& subject,
                          const std::string& sender, const std::string& keyword) {
    std::string line(head);
    line.append(subject).append(pass_text::kLogSender).append(sender);
    line.append(pass_text::kLogKeyword).append(keyword);
    host_.Log(line);
}

void CheckPass::LogUnsent(const Facts& facts, const std::string& destination,
                          const mail::MailError& error, bool forGood) {
    std::string line(forGood ? pass_text::kCopyRefusedForGood : pass_text::kCopyNotSent);
    line.append(LogWords(destination)).append(pass_text::kLogSubject).append(facts.subject);
    line.append(pass_text::kLogReason).append(LogWords(error.what()));
    host_.Log(line);
    if (!deliveryFailure_) {
        deliveryFailure_ = error.what();
    }
}

// The message's notifications and forwards are done: from now on its key
// keeps every later pass from acting on it, and its records in the copy list
// have done their part. The key goes to the disk first, so that a crash in
// between leaves records that are never looked at, not a message without
// either.
void CheckPass::KeepKey(Facts& facts) {
    if (facts.keyKept) {
        return;
    }
    sendList_.Append(facts.key);
    host_.KeepKey(facts.key);
    facts.keyKept = true;
    copies_.Forget(facts.key);
}
