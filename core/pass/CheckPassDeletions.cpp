// The deletions of the check pass: marked as their messages are examined, or
// held until the examination ends when the deletion guard may trip; taking
// effect with the session's QUIT.

#include <algorithm>
#include <utility>

#include "core/pass/CheckPass.h"
#include "core/pass/PassTexts.h"
#include "core/watch/DeletionList.h"
#include "core/watch/KeptList.h"
#include "core/watch/SendList.h"

void CheckPass::Delete(int row, Facts& facts, const std::string& keyword) {
    if (guard_ && guard_->kept != nullptr && guard_->kept->Contains(facts.key)) {
        return;  // the user chose to keep it when the guard asked
    }
    // A kept key makes every later pass pass the message over: only the
    // deletion list makes one delete it, so the key is there before the DELE
    // goes out (or is held back), and a kill at any moment before the QUIT
    // is answered keeps the promise.
    if (facts.keyKept) {
        deletions_.Add(facts.key);
    }
    facts.deletionMarked = true;
    facts.matches.push_back({row, Action::Delete, keyword});
    if (deferDeletions_) {
        pending_.push_back({keyword, ViewOf(facts)});
        return;
    }
    DeleteNow(facts.number, facts.key, facts.subject, facts.sender, keyword);
}

void CheckPass::DeleteNow(int number, const std::string& key, const std::string& subject,
                          const std::string& sender, const std::string& keyword) {
    // Named as not committed also when the server refuses the DELE.
    marked_.push_back({key, subject});
    mailbox_.Delete(number);
    LogAction(pass_text::kDeletedSubject, subject, sender, keyword);
}

// Even if every message still to examine were deleted the guard would not
// trip: each deletion goes out with its message, as without a guard.
bool CheckPass::MayHoldBack(long long toExamine, long long count) const {
    return guard_ && guard_->TooMany(toExamine, count);
}

// The held deletions go out now, unless there are too many of them: then
// none goes out but those the user allowed. A message held back is neither
// deleted nor handled: one only deleted is examined afresh by the next pass,
// one notified or forwarded stays on the deletion list; either is asked
// about again until the user answers.
void CheckPass::SettleDeletions(int count) {
    const auto allowed = [this](const std::string& key) {
        return guard_ && guard_->allowed != nullptr && guard_->allowed->contains(key);
    };
    const auto asked = std::count_if(pending_.begin(), pending_.end(), [&](const Pending& held) {
        return !allowed(held.message.key);
    });
    const bool holdBack = guard_ && guard_->TooMany(asked, count);
    for (; pendingDone_ < pending_.size(); ++pendingDone_) {
        Pending& held = pending_[pendingDone_];
        PassMessage& message = held.message;
        if (holdBack && !allowed(message.key)) {
            deletedOnly_.erase(message.key);
            heldBack_.push_back(std::move(message));
            continue;
        }
        DeleteNow(message.number, message.key, message.subject, message.sender, held.keyword);
    }
    pending_.clear();
    pendingDone_ = 0;
    if (!heldBack_.empty()) {
        host_.Log(std::string(pass_text::kDeletionsHeldBack) + std::to_string(heldBack_.size()));
    }
    settled_ = true;
}

void CheckPass::CommitDeletions() {
    for (const Deletion& deletion : marked_) {
        deletions_.Remove(deletion.key);
        if (deletedOnly_.erase(deletion.key) != 0) {
            sendList_.Append(deletion.key);
        }
    }
    marked_.clear();
}

// Without QUIT the server keeps every message marked for deletion, and those
// held for the end of the examination were never marked. A message that was
// only deleted is simply examined again next time; one whose key is kept
// because it was notified or forwarded is on the deletion list already.
void CheckPass::ReportUncommittedDeletions() {
    std::vector<std::string> subjects;
    for (const Deletion& deletion : marked_) {
        subjects.push_back(deletion.subject);
    }
    for (std::size_t i = pendingDone_; i < pending_.size(); ++i) {
        subjects.push_back(pending_[i].message.subject);
    }
    marked_.clear();
    pending_.clear();
    pendingDone_ = 0;
    if (subjects.empty()) {
        return;
    }
    std::string line(pass_text::kDeletionNotCommitted);
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        if (i > 0) {
            line.append(pass_text::kSubjectSeparator);
        }
        line.append(subjects[i]);
    }
    host_.Log(line);
}
