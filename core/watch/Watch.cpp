// The watch's settings, lists and monitoring run.

#include "core/watch/Watch.h"

#include "core/files/LineFile.h"
#include "core/watch/LogText.h"

namespace core {

namespace {

std::filesystem::path PathOf(std::string_view name) {
    return std::filesystem::path(name);
}

}  // namespace

Watch::Watch(WatchView& view, UnreadFiles& unread, MailboxFiles files)
    : view_(view),
      unread_(unread),
      files_(std::move(files)),
      deletions_(PathOf(files_.deleteList)),
      copies_(PathOf(files_.copyList)),
      kept_(PathOf(files_.keepList)) {}

void Watch::Apply(MailSettings mail, const ExtraSettings& extra, const ProfileFile& profile) {
    mail_ = std::move(mail);
    if (health_.TroubleAfter() != extra.troublePasses) {
        health_ = WatchHealth(extra.troublePasses);
    }
    extra_ = extra;
    trusted_ = profile;
}

void Watch::ReadLists(const std::function<void(const FileError&)>& tell) {
    sendList_.Clear();
    try {
        // A last key without its line break counts, as in every line file: an
        // editor leaves the file so, and dropping that key would make its
        // message be acted on again. A piece of a key left by a crash in the
        // middle of an append is kept too: it is the key of no message unless
        // one of the same second has a subject that is the start of the torn
        // one.
        if (auto lines = ReadLineFile(PathOf(files_.sendList))) {
            sendList_.Assign(std::move(*lines));
        }
    } catch (const FileError& error) {
        tell(error);
        unread_.Remember(files_.sendList, "");
    }
    savedKeyCount_ = sendList_.Size();
    // A file that cannot be read is named; the first change replaces it.
    for (const auto& load : {std::function<void()>([this] { deletions_.Load(); }),
                             std::function<void()>([this] { copies_.Load(); }),
                             std::function<void()>([this] { kept_.Load(); })}) {
        try {
            load();
        } catch (const FileError& error) {
            tell(error);
        }
    }
    // A file that cannot be read or trusted only costs downloads: the check
    // then examines every message, and the processed-message list keeps it
    // from acting twice. It is written anew after the next check.
    examined_ = ExaminedMessages{};
    try {
        if (const auto bytes = ReadFileIfExists(PathOf(files_.examined))) {
            examined_ = ExaminedMessages::FromFileText(*bytes);
        }
    } catch (const FileError&) {
    }
}

void Watch::SaveSendList() {
    const std::string bytes = JoinLines(sendList_);
    if (unread_.MayWrite(files_.sendList, bytes)) {
        PrepareDirectory();
        WriteFileAtomically(PathOf(files_.sendList), bytes);
        unread_.Written(files_.sendList);
    }
    savedKeyCount_ = sendList_.Size();
}

void Watch::SaveExamined() {
    if (examined_.Changed()) {
        PrepareDirectory();
        WriteFileAtomically(PathOf(files_.examined), examined_.FileText());
        examined_.MarkSaved();
    }
}

void Watch::SaveAfterCheck() {
    if (sendList_.Size() != savedKeyCount_) {
        SaveSendList();
    }
    // After the processed-message list: a crash in between costs downloads,
    // never a second action.
    SaveExamined();
}

void Watch::ClearHandled() {
    PrepareDirectory();
    sendList_.Clear();
    deletions_.Clear();
    copies_.Clear();
    kept_.Clear();
    allowedDeletions_.clear();
    examined_.Clear();
    SaveExamined();
    WriteFileAtomically(PathOf(files_.sendList), "");
    unread_.Written(files_.sendList);
    savedKeyCount_ = 0;
}

// A file that could not be read at the start is left alone, as every save
// leaves it.
void Watch::KeepKey(const std::string& key) {
    if (!unread_.IsHeld(files_.sendList)) {
        PrepareDirectory();
        AppendLineDurably(PathOf(files_.sendList), key);
    }
}

void Watch::AllowGuardedDeletions(const std::vector<PassMessage>& messages) {
    for (const PassMessage& message : messages) {
        allowedDeletions_.insert(message.key);
    }
}

// Kept before the deletion still to do goes: a crash in between leaves a
// message both kept and to delete, and kept wins.
void Watch::KeepGuardedMessages(const std::vector<PassMessage>& messages) {
    PrepareDirectory();
    for (const PassMessage& message : messages) {
        kept_.Add(message.key);
        allowedDeletions_.erase(message.key);
    }
    for (const PassMessage& message : messages) {
        deletions_.Remove(message.key);
    }
}

void Watch::Begin() {
    monitoring_ = true;
    stopRequested_ = false;
    // A certificate the user refused is asked about again once they start
    // anew.
    refusedCertificates_.clear();
    signInAsked_ = false;
    loginDelayTold_.reset();
    health_.Reset();
    healthMail_.Reset();
    idleFailures_ = 0;
    secondsLeft_ = mail_.intervalMinutes * 60;
}

void Watch::End() {
    StopIdle();
    monitoring_ = false;
    checkAsked_ = false;
}

// A server cannot make the wait longer than a day; the longer wait is said
// once in the job log.
std::int32_t Watch::SecondsToNextCheck() {
    constexpr long kLongestDelay = 24 * 60 * 60;
    const std::int32_t interval = mail_.intervalMinutes * 60;
    if (!loginDelay_ || *loginDelay_ <= interval) {
        return interval;
    }
    const auto delay = static_cast<std::int32_t>(std::min(*loginDelay_, kLongestDelay));
    if (loginDelayTold_ != delay) {
        loginDelayTold_ = delay;
        Log(Fill("サーバーの指定 (LOGIN-DELAY) により、次のチェックまで%1秒待ちます",
                 {std::to_string(delay)}));
    }
    return delay;
}

std::string Watch::LogLine(const std::string& utf8) {
    return LogBytes(utf8);
}

}  // namespace core
