// 条件テスト: the check pass over the mailbox with the rows to try, acting
// on nothing. The pass is the check's own; what it would send goes to a host
// that only records, its deletions to a mailbox that only records, and its
// lists are copies that vanish with the trial.

#include <algorithm>
#include <utility>

#include "core/pass/CheckPass.h"
#include "core/pass/MailboxFactory.h"
#include "core/watch/LogText.h"
#include "core/watch/Watch.h"

namespace core {

namespace {

// The mailbox as the trial reaches it: read as the check reads it, with
// every deletion kept back from the server. Without a deletion the QUIT
// commits nothing.
class DryMailbox final : public PassMailbox {
public:
    explicit DryMailbox(PassMailbox& inner) : inner_(inner) {}

    void Connect() override { inner_.Connect(); }
    int CheckMessages() override { return inner_.CheckMessages(); }
    std::string Identity() const override { return inner_.Identity(); }
    std::optional<std::vector<MessageId>> UniqueIds() override { return inner_.UniqueIds(); }
    void Plan(const std::vector<int>& numbers, bool headersOnly) override {
        inner_.Plan(numbers, headersOnly);
    }
    std::optional<mail::Message> Retrieve(int number) override { return inner_.Retrieve(number); }
    std::optional<mail::Message> RetrieveHeaders(int number) override {
        return inner_.RetrieveHeaders(number);
    }
    std::optional<long> LoginDelaySeconds() const override { return inner_.LoginDelaySeconds(); }
    void Delete(int) override {}
    std::string LoginFailedText() const override { return inner_.LoginFailedText(); }
    void Disconnect() override { inner_.Disconnect(); }

private:
    PassMailbox& inner_;
};

// Newest first; of one time, the later on the server first.
bool Newer(const PassMessage& a, const PassMessage& b) {
    return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
}

}  // namespace

// What the trial's pass reaches: the rows to try, and nothing else. A mail
// it would send counts as sent (it asks no destination), so that the pass
// goes on as after a delivery; its log lines and the window's status stay
// unsaid.
class Watch::TrialHost final : public PassHost {
public:
    TrialHost(CheckNeeds& needs, const TrialControl& control) : needs_(needs), control_(control) {}

    int RowCount() const override { return needs_.RowCount(); }
    std::string Cell(int col, int row) const override { return needs_.Cell(col, row); }
    void Log(const std::string&) override {}
    void Notify(const std::string&, const std::string&, const std::string&, const std::string&,
                MailCopies&) override {}
    void Forward(const std::string&, const std::string&, MailCopies&) override {}
    void ShowProcessing() override {}
    void ShowWaiting() override {}
    void KeepKey(const std::string&) override {}
    bool StopRequested() override {
        needs_.WhileWaiting();  // the program is closing: the trial ends too
        stopped_ = control_.stop != nullptr && control_.stop->load();
        return stopped_;
    }
    void LoginFailed(const std::exception& error) override { loginFailure_ = ReasonUtf8(error); }
    void Looked(const PassMessage& message) override { messages_.push_back(message); }
    void Progress(int number, int count) override {
        if (control_.progress) {
            control_.progress(number, count);
        }
    }

    [[nodiscard]] const std::optional<std::string>& LoginFailure() const { return loginFailure_; }
    [[nodiscard]] TrialResult Result() {
        TrialResult result;
        result.messages = std::move(messages_);
        std::stable_sort(result.messages.begin(), result.messages.end(), Newer);
        for (const PassMessage& message : result.messages) {
            result.notify += message.Does(PassAction::Notify);
            result.forward += message.Does(PassAction::Forward);
            result.deletions += message.Does(PassAction::Delete);
        }
        result.stopped = stopped_;
        return result;
    }

private:
    CheckNeeds& needs_;
    const TrialControl& control_;
    std::vector<PassMessage> messages_;
    std::optional<std::string> loginFailure_;
    bool stopped_ = false;
};

TrialResult Watch::RunTrial(CheckNeeds& needs, const TrialControl& control) {
    if (running_) {
        throw TrialFailed("チェックの実行中は条件テストを実行できません.");
    }
    MailboxAccess access = Access(needs, true);
    try {
        access.accessToken = AccessToken(needs);
    } catch (const std::exception& error) {
        TrialFailure(ProtocolName() + "ログイン失敗", ReasonUtf8(error));
    }
    const auto real = MakeMailbox(mail_, std::move(access));
    DryMailbox mailbox(*real);
    TrialHost host(needs, control);
    // Copies of what the check would go by; the examined memory starts
    // empty, so that every message is tried.
    ::SendList sendList;
    sendList.Assign({sendList_.begin(), sendList_.end()});
    DeletionList deletions;
    for (const std::string& key : deletions_.Keys()) {
        deletions.Add(key);
    }
    CopyList copies;
    ExaminedMessages examined;
    std::vector<std::string> bodyList;
    const KeptList kept = kept_;
    const std::unordered_set<std::string> allowed = allowedDeletions_;
    CheckPass pass(host, mailbox, sendList, bodyList, deletions, copies, examined);
    DeletionGuard guard = Guard();
    guard.allowed = &allowed;
    guard.kept = &kept;
    pass.Guard(guard);
    try {
        pass.Run();
    } catch (const std::exception& error) {
        TrialFailure(ProtocolName() + "受信失敗", ReasonUtf8(error));
    }
    if (const auto& failure = host.LoginFailure()) {
        TrialFailure(ProtocolName() + "ログイン失敗", *failure);
    }
    TrialResult result = host.Result();
    result.deletionsHeldBack = !pass.HeldBack().empty();
    Log("条件テストを実行しました　件数:" + std::to_string(result.messages.size()));
    return result;
}

// The one line of a trial that failed, and the error for the window.
void Watch::TrialFailure(const std::string& what, const std::string& reason) {
    const std::string text = "条件テストを実行できませんでした(" + what + ")　理由:" + reason;
    Log(text);
    throw TrialFailed(text);
}

}  // namespace core
