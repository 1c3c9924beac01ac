#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/pass/Delivery.h"
#include "core/pass/PassMessage.h"
#include "core/pass/PassTexts.h"
#include "core/watch/ExaminedMessages.h"
#include "mail/Message.h"

class CopyList;
class DeletionList;
class KeptList;
class SendList;

// What the check pass needs of the watch that runs it. Cells are Shift_JIS; a cell
// past the end of the condition list reads as empty.
class PassHost {
public:
    virtual ~PassHost() = default;
    [[nodiscard]] virtual int RowCount() const = 0;
    [[nodiscard]] virtual std::string Cell(int col, int row) const = 0;
    virtual void Log(const std::string& text) = 0;
    // The notification and the forward: a copy to every destination that
    // `copies` wants (the desktop notification as kDesktopDestination), each
    // told to `copies` as it went out or could not be sent.
    virtual void Notify(const std::string& subject, const std::string& sender,
                        const std::string& keyword, const std::string& date,
                        MailCopies& copies) = 0;
    virtual void Forward(const std::string& subject, const std::string& sender,
                         MailCopies& copies) = 0;
    // "処理中", painted at once; and back to "待機中" with the stop button enabled.
    virtual void ShowProcessing() = 0;
    virtual void ShowWaiting() = 0;
    // A key just added to the processed-message list because the message's
    // notifications and forwards are done: it must survive a crash from now
    // on.
    virtual void KeepKey(const std::string& key) = 0;
    // The user asked monitoring to stop: the pass ends after the message
    // under examination, with QUIT, so that what it did takes effect.
    [[nodiscard]] virtual bool StopRequested() = 0;
    // Why the login failed, after its log line: the pass ends there and the
    // next one tries again.
    virtual void LoginFailed(const std::exception& error) { (void)error; }
    // The pass is done with one message it read (every one but those the
    // server refused or that were too large): what it did with it.
    virtual void Looked(const PassMessage& message) { (void)message; }
    // Message `number` of the `count` the server announced is done.
    virtual void Progress(int number, int count) {
        (void)number;
        (void)count;
    }
};

// The deletion guard: a pass that would delete more than `limit` messages
// (0: no such limit), or more than half of a mailbox of more than
// kSmallMailbox messages, deletes none of them and holds them back for the
// user to decide; its notifications and forwards go out all the same.
struct DeletionGuard {
    static constexpr int kSmallMailbox = 10;
    int limit = 20;
    // Keys the user allowed to delete: deleted whatever the count, and not
    // counted.
    const std::unordered_set<std::string>* allowed = nullptr;
    // Keys the user chose to keep: never deleted, never asked about again.
    const KeptList* kept = nullptr;

    // True when deleting `deletions` of `count` messages must be asked about.
    [[nodiscard]] bool TooMany(long long deletions, long long count) const {
        return (limit > 0 && deletions > limit) || (count > kSmallMailbox && 2 * deletions > count);
    }
};

// A message's number in this session and its unique id on the server.
struct MessageId {
    int number = 0;
    std::string id;
};

// The POP3 mailbox as the pass uses it. Every failure is an exception.
class PassMailbox {
public:
    virtual ~PassMailbox() = default;
    virtual void Connect() = 0;
    [[nodiscard]] virtual int CheckMessages() = 0;
    // The server and user the mailbox is read as: examined messages are
    // remembered per mailbox.
    [[nodiscard]] virtual std::string Identity() const { return {}; }
    // The unique id of every message (UIDL); nothing when the server has
    // none to give.
    [[nodiscard]] virtual std::optional<std::vector<MessageId>> UniqueIds() { return std::nullopt; }
    // The retrievals that follow, in order, so that a mailbox may ask for
    // them ahead (pipelining).
    virtual void Plan(const std::vector<int>& numbers, bool headersOnly) {
        (void)numbers;
        (void)headersOnly;
    }
    // Nothing when the server refuses the message; a mail::MessageTooLarge
    // when it is over the size cap, the session still usable.
    [[nodiscard]] virtual std::optional<mail::Message> Retrieve(int number) = 0;
    // The message's header alone where the server can give it so (its body
    // texts then empty), otherwise the whole message.
    [[nodiscard]] virtual std::optional<mail::Message> RetrieveHeaders(int number) {
        return Retrieve(number);
    }
    // LOGIN-DELAY: the least time in seconds the server wants between two
    // logins, as it said after this session's login.
    [[nodiscard]] virtual std::optional<long> LoginDelaySeconds() const { return std::nullopt; }
    virtual void Delete(int number) = 0;
    // The job log's line for a failed login (Shift_JIS).
    [[nodiscard]] virtual std::string LoginFailedText() const {
        return std::string(pass_text::kLoginFailed);
    }
    // QUIT: the deletions marked in this session take effect.
    virtual void Disconnect() = 0;
};

// True when `keyword` appears in `text` as one contiguous run of bytes; an
// empty keyword appears nowhere.
[[nodiscard]] bool KeywordOccurs(std::string_view keyword, std::string_view text);

// One check pass over the whole mailbox. A failed login is logged and ends the
// pass quietly. A copy of a mail that could not be sent is logged and the
// pass goes on (DeliveryFailure). Any other error ends it where it happens
// and goes on to the caller: no QUIT is sent (so the server keeps every
// message marked for deletion), the view is left as it is, the key of the
// message under examination is not added (the copies that went out for it
// are kept in the copy list), and the job log names the deletions that did
// not take effect.
//
// A message is handled, and its key joins the processed-message list, once
// every destination of its notifications and forwards has its copy or
// refused it for good; until then it is not deleted either, and each later
// pass sends only the copies still missing. The deletion list holds the
// deletions still to do of messages already handled.
class CheckPass {
public:
    CheckPass(PassHost& window, PassMailbox& mailbox, SendList& sendList,
              std::vector<std::string>& bodyList, DeletionList& deletions, CopyList& copies,
              ExaminedMessages& examined)
        : host_(window),
          mailbox_(mailbox),
          sendList_(sendList),
          bodyList_(bodyList),
          deletions_(deletions),
          copies_(copies),
          examined_(examined) {}
    CheckPass(const CheckPass&) = delete;
    CheckPass& operator=(const CheckPass&) = delete;

    void Run();
    // Without a guard every deletion goes out as its message is examined.
    void Guard(DeletionGuard guard) { guard_ = guard; }
    // The messages the guard held back, in the order they were examined.
    [[nodiscard]] const std::vector<PassMessage>& HeldBack() const { return heldBack_; }
    // The examination came to its end (or to a stop the user asked for), and
    // the deletions were settled.
    [[nodiscard]] bool Settled() const { return settled_; }

    // What the server said of LOGIN-DELAY after this pass's login.
    [[nodiscard]] std::optional<long> LoginDelaySeconds() const { return loginDelay_; }
    // Why the first copy that could not be sent in this pass failed (the
    // error's text); nothing when every copy went out. A pass with such a
    // copy counts as failed.
    [[nodiscard]] const std::optional<std::string>& DeliveryFailure() const {
        return deliveryFailure_;
    }

    // A server that refuses this many messages in a row is taken to announce
    // messages it does not have, and the pass ends with an error instead of
    // asking for each of them.
    static constexpr int kMaxRefusedInARow = 16;
    // Messages planned and examined together; also bounds the memory a pass
    // takes for a server that announces billions of messages.
    static constexpr std::size_t kRunLength = 256;

private:
    struct Facts {
        std::string subject;
        std::string sender;
        std::string stamp;
        std::string key;  // stamp + subject
        std::string id;   // the unique id on the server, empty when unknown
        int number = 0;
        std::string dateHeader;
        // Read, and told to the host as looked at once the pass is done with it.
        bool looked = false;
        bool handled = false;
        std::vector<PassMatch> matches;
        bool keyKept = false;
        bool deletionMarked = false;
        // A destination still waits for its copy after this pass.
        bool copiesLeft = false;
    };
    class MessageCopies;
    struct Deletion {
        std::string key;
        std::string subject;
    };
    // A deletion that waits for the end of the examination, when the guard
    // may trip.
    struct Pending {
        std::string keyword;
        PassMessage message;
    };
    using Action = PassAction;

    [[nodiscard]] bool LogIn();
    void ExamineAll();
    void ExamineRuns(int count, const std::unordered_map<int, std::string_view>& ids);
    // The messages to retrieve: every one whose unique id is not known as
    // examined under this pass's basis.
    [[nodiscard]] std::vector<MessageId> ToExamine(int count);
    [[nodiscard]] std::string Basis() const;
    // No row looks at the body: the header is enough to test every row.
    [[nodiscard]] bool HeadersSuffice() const;
    // False when the server refused the message.
    bool Examine(const MessageId& message);
    bool Examine(const MessageId& message, Facts& facts);
    [[nodiscard]] static PassMessage ViewOf(const Facts& facts);
    void Handle(Facts& facts);
    // The message's header, or the whole message when a row needs it or
    // a forward row matches (the forward carries the body).
    [[nodiscard]] std::optional<mail::Message> RetrieveForExamination(int number);
    [[nodiscard]] bool ForwardRowMatches(const Facts& facts) const;
    // Examined to the end: later passes may skip it.
    void Examined(const Facts& facts);
    // In the processed-message list (in the key's own bytes, or as an earlier
    // version wrote a key with control bytes), or only deleted in this pass.
    [[nodiscard]] bool Handled(const std::string& key) const;
    // Returns true when any row of `action` matched.
    bool Sweep(Action action, Facts& facts);
    [[nodiscard]] bool RowMatches(int row, const std::string& keyword, const Facts& facts) const;
    // `occurrence` counts the rows of this action and keyword that matched
    // the message so far, 1 for the first: each is a mail of its own.
    void Act(Action action, int row, Facts& facts, const std::string& keyword, int occurrence);
    void Delete(int row, Facts& facts, const std::string& keyword);
    void DeleteNow(int number, const std::string& key, const std::string& subject,
                   const std::string& sender, const std::string& keyword);
    void LogAction(std::string_view head, const std::string& subject, const std::string& sender,
                   const std::string& keyword);
    // Whether the guard may trip for `toExamine` messages to retrieve of
    // `count`: then deletions wait for the end of the examination.
    [[nodiscard]] bool MayHoldBack(long long toExamine, long long count) const;
    void SettleDeletions(int count);
    void LogUnsent(const Facts& facts, const std::string& destination, const mail::MailError& error,
                   bool forGood);
    void KeepKey(Facts& facts);
    void CommitDeletions();
    void ReportUncommittedDeletions();

    PassHost& host_;
    PassMailbox& mailbox_;
    SendList& sendList_;
    std::vector<std::string>& bodyList_;
    DeletionList& deletions_;
    CopyList& copies_;
    ExaminedMessages& examined_;
    std::optional<long> loginDelay_;
    std::optional<std::string> deliveryFailure_;
    // The mail server failed as a whole (no connection, no session) on the
    // last copy tried: the mails after it in this pass try none of their
    // copies, which wait for the next pass, so that a server out of reach
    // costs one time-out per destination of one mail, not of every mail.
    bool mailServerFailed_ = false;
    bool headersOnly_ = false;
    std::optional<DeletionGuard> guard_;
    bool deferDeletions_ = false;
    bool settled_ = false;
    std::vector<Pending> pending_;
    // The first of pending_ not settled yet.
    std::size_t pendingDone_ = 0;
    std::vector<PassMessage> heldBack_;
    // Deletions marked in this session; they take effect with its QUIT.
    std::vector<Deletion> marked_;
    // Keys of messages this pass only deleted: they join the processed list
    // once the deletion took effect, and meanwhile keep a second message of
    // the same key from being acted on.
    std::unordered_set<std::string> deletedOnly_;
    // Keys of messages that still wait for a copy: a second message of the
    // same key in this pass is not acted on.
    std::unordered_set<std::string> copiesLeft_;
};
