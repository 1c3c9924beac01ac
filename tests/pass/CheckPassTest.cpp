/*
 * Tests CheckPass, the pass that logs into a mailbox, retrieves its messages, matches each one
 * against the condition rows and runs the notify, forward and delete sweeps, recording a key for
 * each handled message. FakeWindow stands in for the host: it serves the rows cell by cell,
 * records log lines and window events in order, and sends copies through the real DeliverToEach
 * loop, with hooks that can throw during a copy or in the pause after one. FakeMailbox plays a
 * POP3 server that logs each command and fails on request. The fixture keeps the send list,
 * deletion list, copy list and examined-message memory across passes, and NextSession and Restart
 * model a fresh connection and a restarted program on the same files. The last suites test
 * KeywordOccurs, ExaminedMessages and IsUniqueId on their own.
 */
#include "core/pass/CheckPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "core/files/LineFile.h"
#include "core/watch/CopyList.h"
#include "core/watch/DeletionList.h"
#include "core/watch/SendList.h"
#include "mail/MailError.h"
#include "tests/pass/SjisText.h"
#include "tests/settings/TempDir.h"

namespace {

// A condition row as the grid shows it.
struct Row {
    std::string keyword;
    // Each of these three flags marks a place the keyword is searched in; Cell turns true into the
    // mark string and false into an empty cell.
    bool subject = false;
    bool sender = false;
    bool body = false;
    std::string action;  // Shift_JIS action name
};

// The three helpers build rows that search only the subject and differ only in the action name,
// which decides which sweep the row belongs to.
Row Notify(std::string keyword) {
    return {std::move(keyword), true, false, false, Sjis("通知")};
}
Row Forward(std::string keyword) {
    return {std::move(keyword), true, false, false, Sjis("転送")};
}
Row Delete(std::string keyword) {
    return {std::move(keyword), true, false, false, Sjis("削除")};
}

// Records everything the pass asks of the window, in order. Its mails go out
// through the real delivery loop.
class FakeWindow : public PassHost {
public:
    // Read afresh on every Cell call, so a test may change the rows while a pass is running.
    std::vector<Row> rows;
    // Also holds "processing", "waiting" and "log" markers, so one vector gives the order of
    // everything the pass did with the window; a refused copy is still listed here because its
    // mail is pushed before the refusal runs.
    std::vector<std::string> events;  // a mail's name for each copy tried
    std::vector<std::string> logs;
    std::vector<std::string> destinations = {"to@example.jp"};
    // What sending a copy to a destination throws.
    std::map<std::string, std::function<void()>> refusals;
    std::vector<std::string> delivered;  // "<destination> <mail>" for each copy sent
    std::function<void()> duringMail;    // runs as each copy is sent
    std::function<void()> afterSent;     // runs in the pause after each copy
    std::vector<std::string> kept;       // keys made durable, in order
    // The default of -1 never stops the pass.
    int stopAfterMessages = -1;          // StopRequested() turns true after that many asks

    int RowCount() const override { return static_cast<int>(rows.size()); }
    // Rows are numbered from 1; any row outside the vector reads as empty cells, which is how rows
    // erased in the middle of a pass stop matching.
    std::string Cell(int col, int row) const override {
        if (row < 1 || row > static_cast<int>(rows.size())) {
            return {};
        }
        const Row& r = rows[static_cast<std::size_t>(row - 1)];
        // The string a marked place column shows; any other text, including an empty cell, means
        // the place is not searched.
        const std::string mark = Sjis("●");
        // Column 0 is the keyword, columns 1 to 3 the subject, sender and body marks, and every
        // other column reads as the action.
        switch (col) {
            case 0:
                return r.keyword;
            case 1:
                return r.subject ? mark : "";
            case 2:
                return r.sender ? mark : "";
            case 3:
                return r.body ? mark : "";
            default:
                return r.action;
        }
    }
    void Log(const std::string& text) override {
        logs.push_back(text);
        events.push_back("log");
    }
    // The unnamed sender argument is ignored; the mail text joins subject, keyword and date so
    // tests can tell which row and message produced each copy.
    void Notify(const std::string& subject, const std::string&, const std::string& keyword,
                const std::string& date, MailCopies& copies) override {
        Deliver("tuuchi " + subject + " " + keyword + " " + date, copies);
    }
    void Forward(const std::string& subject, const std::string&, MailCopies& copies) override {
        Deliver("tensou " + subject, copies);
    }
    // Hands the destinations and the shared copy records to DeliverToEach, the delivery loop the
    // program itself uses, so records are written and skipped as in production; the first lambda
    // sends one copy and the second runs in the pause after each copy that went out.
    void Deliver(const std::string& mail, MailCopies& copies) {
        DeliverToEach(
            destinations, copies,
            [&](const std::string& to) {
                // Pushed before the hooks run, so a throw from duringMail or a refusal still
                // leaves the attempt in events.
                events.push_back(mail);
                if (duringMail) {
                    duringMail();
                }
                if (const auto refusal = refusals.find(to); refusal != refusals.end()) {
                    refusal->second();
                }
                delivered.push_back(to + " " + mail);
            },
            [&] {
                if (afterSent) {
                    afterSent();
                }
            });
    }
    void ShowProcessing() override { events.push_back("processing"); }
    void ShowWaiting() override { events.push_back("waiting"); }
    // Holds the keys in the order the pass made them durable; Restart treats this list as the
    // whole content of the send list file.
    void KeepKey(const std::string& key) override { kept.push_back(key); }
    // The post-decrement makes the answer true on exactly one ask: with 1, the first ask returns
    // false and drops the count to 0, and the second returns true.
    bool StopRequested() override { return stopAfterMessages >= 0 && stopAfterMessages-- == 0; }
};

// A mailbox that behaves like a POP3 server: DELE of a message already
// marked is refused.
class FakeMailbox : public PassMailbox {
public:
    // Message number n is messages[n - 1].
    std::vector<mail::Message> messages;
    std::vector<std::string> commands;
    bool refuseLogin = false;
    // For failRetrieveOf, failDeleteOf and tooLarge, 0 turns the fault off because message numbers
    // start at 1.
    int failRetrieveOf = 0;
    int failDeleteOf = 0;
    int tooLarge = 0;    // the message over the size cap
    // Lets STAT claim more messages than exist; RETR of a number past the real ones then returns
    // nothing.
    int announced = -1;  // what STAT says; the real count when negative
    bool failQuit = false;
    std::vector<std::string> uids;  // UIDL: the id of message i + 1; no UIDL when empty
    bool top = false;               // headers alone come by TOP
    // Part of what the examined-message memory is based on; ExaminedTest changes it to stand for
    // another mailbox.
    std::string identity = "pop.example.jp:110\ntaro";

    std::string Identity() const override { return identity; }
    // With no ids configured it returns nullopt without logging UIDL, so tests without uids never
    // see that command.
    std::optional<std::vector<MessageId>> UniqueIds() override {
        if (uids.empty()) {
            return std::nullopt;
        }
        commands.push_back("UIDL");
        std::vector<MessageId> ids;
        // Ids pair each position, counted from 1, with the configured string, so uids[0] belongs
        // to message 1.
        for (std::size_t i = 0; i < uids.size(); ++i) {
            ids.push_back({static_cast<int>(i + 1), uids[i]});
        }
        return ids;
    }
    // Without top this falls back to Retrieve and logs RETR; with top it logs TOP and returns the
    // message stripped of parts and body lines and marked header-only, and a number past the end
    // yields nullopt instead of throwing.
    std::optional<mail::Message> RetrieveHeaders(int number) override {
        if (!top) {
            return Retrieve(number);
        }
        commands.push_back("TOP " + std::to_string(number));
        auto message = number <= static_cast<int>(messages.size())
                           ? std::optional(messages.at(static_cast<std::size_t>(number - 1)))
                           : std::nullopt;
        if (message) {
            message->parts.clear();  // the header alone
            message->bodyLines.clear();
            message->headerOnly = true;
        }
        return message;
    }

    void Connect() override {
        commands.push_back("LOGIN");
        if (refuseLogin) {
            throw std::runtime_error("-ERR authentication failed");
        }
    }
    // A non-negative announced overrides the real count.
    int CheckMessages() override {
        commands.push_back("STAT");
        return announced >= 0 ? announced : static_cast<int>(messages.size());
    }
    // Checked in this order: the lost connection, then the size cap, then the range; nullopt
    // stands for the server's refusal of an unknown number.
    std::optional<mail::Message> Retrieve(int number) override {
        commands.push_back("RETR " + std::to_string(number));
        if (number == failRetrieveOf) {
            throw std::runtime_error("connection lost");
        }
        if (number == tooLarge) {
            throw mail::MessageTooLarge(number, 100, "message " + std::to_string(number));
        }
        if (number > static_cast<int>(messages.size())) {
            return std::nullopt;  // -ERR no such message
        }
        return messages.at(static_cast<std::size_t>(number - 1));
    }
    // A lock failure is thrown before the message is marked, so a refused DELE leaves it unmarked.
    void Delete(int number) override {
        commands.push_back("DELE " + std::to_string(number));
        if (number == failDeleteOf) {
            throw std::runtime_error("-ERR mailbox locked");
        }
        // insert reports false when the number is already there, so a second DELE of one number in
        // a session throws, as a real server refuses it.
        if (!deleted_.insert({number, true}).second) {
            throw std::runtime_error("-ERR message already deleted");
        }
    }
    void Disconnect() override {
        commands.push_back("QUIT");
        if (failQuit) {
            throw std::runtime_error("connection reset");
        }
    }

private:
    // Belongs to one session; NextSession builds a new mailbox, so marks that were never committed
    // by QUIT are gone in the next session.
    std::map<int, bool> deleted_;
};

// The sender and the date are fixed and only the second varies, so two messages get different keys
// only through their subjects or seconds; a second of 1 makes the key's date digits end in 01.
mail::Message Mail(std::string subject, int second = 0) {
    mail::Message m;
    m.subject = std::move(subject);
    m.fromAddress = "taro@example.jp";
    m.date = {2026, 3, 5, 9, 15, second};
    return m;
}

class CheckPassTest : public testing::Test {
protected:
    // A new CheckPass is built for every run, so whatever one pass hands to the next must live in
    // the fixture's members; if Run throws, deliveryFailure keeps the value from the previous run.
    void RunPass() {
        CheckPass pass(window, mailbox, sendList, bodyList, deletions, copies, examined);
        pass.Run();
        deliveryFailure = pass.DeliveryFailure();
    }
    // The send list in its own iteration order, which these tests rely on as the order keys were
    // added.
    std::vector<std::string> Keys() const { return {sendList.begin(), sendList.end()}; }
    // A new session with the same server-side mailbox.
    void NextSession() {
        // Copies only what the server holds between sessions: messages, ids, TOP support and
        // identity. The command log, the fault switches and the DELE marks start fresh.
        FakeMailbox next;
        next.messages = mailbox.messages;
        next.uids = mailbox.uids;
        next.top = mailbox.top;
        next.identity = mailbox.identity;
        mailbox = next;
    }
    // The program killed and started anew on the same files: only what was
    // made durable is left (the kept keys are what SENDLIST.txt holds), and
    // a new session begins.
    void Restart() {
        // Only the kept keys survive, and the deletion and copy lists are rebuilt from their
        // files, so entries that were held in memory but never written are lost; the examined
        // memory and the body list are left as they are.
        sendList.Assign(window.kept);
        deletions = DeletionList(dir / "DELETELIST.txt");
        deletions.Load();
        copies = CopyList(dir / "COPYLIST.txt");
        copies.Load();
        NextSession();
    }

    TempDir dir;
    FakeWindow window;
    FakeMailbox mailbox;
    SendList sendList;
    std::vector<std::string> bodyList;
    // These two lists are backed by files in the temporary directory, and tests read those files
    // directly to see what a crash would leave behind.
    DeletionList deletions{dir / "DELETELIST.txt"};
    CopyList copies{dir / "COPYLIST.txt"};
    ExaminedMessages examined;
    std::optional<std::string> deliveryFailure;
};

// STAT reports 0 messages, so nothing is retrieved and nothing logged, but processing and waiting
// are still shown around the pass.
TEST_F(CheckPassTest, EmptyMailboxQuitsWithoutALogLine) {
    window.rows = {Notify("x")};
    RunPass();
    EXPECT_EQ(mailbox.commands, (std::vector<std::string>{"LOGIN", "STAT", "QUIT"}));
    EXPECT_EQ(window.events, (std::vector<std::string>{"processing", "waiting"}));
}

// A refused login is logged and the pass returns normally: no STAT, no QUIT, and the window still
// goes back to waiting.
TEST_F(CheckPassTest, FailedLoginIsLoggedAndEndsThePassQuietly) {
    mailbox.refuseLogin = true;
    mailbox.messages = {Mail("x")};
    window.rows = {Notify("x")};
    RunPass();
    EXPECT_EQ(mailbox.commands, std::vector<std::string>{"LOGIN"});
    EXPECT_EQ(window.logs, std::vector<std::string>{Sjis("POP3ログイン失敗")});
    EXPECT_EQ(window.events.back(), "waiting");
}

// The subject's leading and trailing blanks, the tab included, are trimmed in both the log lines
// and the key; the three rows match by substring and log in sweep order.
TEST_F(CheckPassTest, LogLinesAreByteForByte) {
    mailbox.messages = {Mail(Sjis("  会議 \t"))};
    window.rows = {Notify(Sjis("会議")), Forward(Sjis("会")), Delete(Sjis("議"))};
    RunPass();
    const std::string tail = Sjis(" 差出人:taro@example.jp ｷｰﾜｰﾄﾞ:");
    EXPECT_EQ(window.logs, (std::vector<std::string>{
                               Sjis("通知しました　件名:会議") + tail + Sjis("会議"),
                               Sjis("転送しました　件名:会議") + tail + Sjis("会"),
                               Sjis("削除しました　件名:会議") + tail + Sjis("議"),
                           }));
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091500" + Sjis("会議")});
}

// The rows are listed delete first, yet the notification goes out first, then the forward, then
// the deletion, which writes a log line but sends no mail; one DELE follows the retrieval.
TEST_F(CheckPassTest, SweepsRunNotifyForwardDeleteWhateverTheRowOrder) {
    mailbox.messages = {Mail("hit")};
    window.rows = {Delete("hit"), Forward("hit"), Notify("hit")};
    RunPass();
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"processing", "tuuchi hit hit 20260305091500", "log",
                                        "tensou hit", "log", "log", "waiting"}));
    EXPECT_EQ(mailbox.commands,
              (std::vector<std::string>{"LOGIN", "STAT", "RETR 1", "DELE 1", "QUIT"}));
}

// "it" occurs inside "hit", so both rows notify and log, while the message still adds a single
// key.
TEST_F(CheckPassTest, EveryMatchingRowActsButOnlyOneKeyIsAdded) {
    mailbox.messages = {Mail("hit")};
    window.rows = {Notify("hit"), Notify("it")};
    RunPass();
    EXPECT_EQ(window.logs.size(), 2u);
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091500hit"});
}

// Both delete rows match, but the message is deleted once; the deletion's log line, after the
// notification's, names the first matching delete row's keyword.
TEST_F(CheckPassTest, SeveralDeleteRowsSendOneDeleAndOneLogLine) {
    mailbox.messages = {Mail("hit")};
    window.rows = {Delete("hit"), Delete("h"), Notify("hit")};
    RunPass();
    EXPECT_EQ(mailbox.commands,
              (std::vector<std::string>{"LOGIN", "STAT", "RETR 1", "DELE 1", "QUIT"}));
    ASSERT_EQ(window.logs.size(), 2u);
    EXPECT_NE(window.logs[1].find(Sjis("ｷｰﾜｰﾄﾞ:hit")), std::string::npos);
}

// Message 1's key is already stored, so it is skipped; "nothing" matches no row and adds no key;
// the two "dup" messages share one key, so only the first acts. Seven commands are LOGIN, STAT,
// four RETRs and QUIT.
TEST_F(CheckPassTest, HandledAndUnmatchedMessages) {
    sendList.Append("20260305091500handled");
    mailbox.messages = {Mail("handled"), Mail("nothing"), Mail("dup", 1), Mail("dup", 1)};
    window.rows = {Notify("handled"), Notify("dup")};
    RunPass();
    EXPECT_EQ(window.logs.size(), 1u) << "only the first of two messages with one key acts";
    EXPECT_EQ(Keys(), (std::vector<std::string>{"20260305091500handled", "20260305091501dup"}));
    EXPECT_EQ(mailbox.commands.size(), 7u) << "every message is retrieved";
}

// A tab in a subject is the subject's own byte: the notification, the log
// line and the new key hold it. A version that turned it into a space stored
// the key so, and a version before that stored the tab: a message handled
// by either is not acted on again.
struct TabKeyCase {
    const char* name;
    // Keys appended to the send list before the pass runs.
    std::vector<std::string> stored;  // SENDLIST.txt before the pass
    bool acted;
};

class TabInSubjectTest : public CheckPassTest, public testing::WithParamInterface<TabKeyCase> {};

// Each stored key is appended first; when the case acts, the expected keys are the stored ones
// followed by the new key, which keeps the tab.
TEST_P(TabInSubjectTest, KeyKeepsTheTabAndEitherStoredFormIsHandled) {
    for (const std::string& key : GetParam().stored) {
        sendList.Append(key);
    }
    mailbox.messages = {Mail("Invoice\t2026-03")};
    window.rows = {Notify("Invoice")};
    RunPass();
    std::vector<std::string> keys = GetParam().stored;
    if (GetParam().acted) {
        EXPECT_EQ(window.logs,
                  std::vector<std::string>{Sjis("通知しました　件名:Invoice\t2026-03 "
                                                "差出人:taro@example.jp ｷｰﾜｰﾄﾞ:Invoice")});
        keys.push_back("20260305091500Invoice\t2026-03");
    } else {
        EXPECT_EQ(window.logs, std::vector<std::string>{});
    }
    EXPECT_EQ(Keys(), keys);
    EXPECT_EQ(window.kept.size(), GetParam().acted ? 1u : 0u);
}

// Cases: nothing stored, so the message acts; a stored key with the tab or with a space in its
// place, so it is skipped; a stored key one second later, which belongs to another message, so it
// acts.
INSTANTIATE_TEST_SUITE_P(
    StoredKeys, TabInSubjectTest,
    testing::Values(TabKeyCase{"NoneIsActedOnWithTheTabInTheKey", {}, true},
                    TabKeyCase{"KeyWithTheTab", {"20260305091500Invoice\t2026-03"}, false},
                    TabKeyCase{"KeyWithASpaceForTheTab", {"20260305091500Invoice 2026-03"}, false},
                    TabKeyCase{
                        "AnotherSecondIsAnotherMessage", {"20260305091501Invoice 2026-03"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows 1, 2 and 5 mark only places where their keyword is absent, so they stay silent; row 3 finds
// "word" in the body and row 4 finds "Sender" in the sender name; row 6 matches but its action
// belongs to no sweep, so it writes no log line.
TEST_F(CheckPassTest, EachPlaceIsSearchedOnlyWhenMarked) {
    mail::Message m = Mail("subject");
    m.fromName = "Sender";
    m.bodyLines = {"first line", "body word"};
    mailbox.messages = {m};
    window.rows = {
        {"word", true, true, false, Sjis("通知")},    // only in the body, not marked
        {"Sender", true, false, true, Sjis("通知")},  // only in the sender, not marked
        {"word", false, false, true, Sjis("通知")},
        {"Sender", false, true, false, Sjis("通知")},
        {"subject", false, true, true, Sjis("通知")},  // only in the subject, not marked
        {"word", true, true, true, "x"},               // no action of a sweep
    };
    RunPass();
    ASSERT_EQ(window.logs.size(), 2u);
    EXPECT_NE(window.logs[0].find(Sjis("ｷｰﾜｰﾄﾞ:word")), std::string::npos);
    EXPECT_NE(window.logs[1].find(Sjis("ｷｰﾜｰﾄﾞ:Sender")), std::string::npos);
    // After the pass the body list holds the retrieved message's body lines.
    EXPECT_EQ(bodyList, (std::vector<std::string>{"first line", "body word"}));
}

// During the first notification every row after row 1 is erased; the later notify rows and the
// delete row then read as empty, so there is only one log line and no DELE.
TEST_F(CheckPassTest, RowsAreReadWhenTestedSoEditsDuringAPauseCount) {
    mailbox.messages = {Mail("hit")};
    window.rows = {Notify("hit"), Notify("hit"), Notify("hit"), Delete("hit")};
    window.duringMail = [&] {
        window.rows.erase(window.rows.begin() + 1, window.rows.end());  // leaves row 1
    };
    RunPass();
    EXPECT_EQ(window.logs.size(), 1u) << "rows past the new end read empty";
    EXPECT_EQ(mailbox.commands, (std::vector<std::string>{"LOGIN", "STAT", "RETR 1", "QUIT"}));
}

// The throw comes once events holds more than three entries: processing, one's notification and
// its log line make three, so the push of two's first mail makes four; the error leaves Run, no
// QUIT is sent, two's key is not added and waiting is never shown.
TEST_F(CheckPassTest, ErrorEndsThePassWithoutQuitAndWithoutTheCurrentKey) {
    mailbox.messages = {Mail("one"), Mail("two"), Mail("three")};
    window.rows = {Notify("t"), Notify("o")};
    window.duringMail = [&] {
        if (window.events.size() > 3) {  // the first mail of message 2
            throw std::runtime_error("550 refused");
        }
    };
    EXPECT_THROW(RunPass(), std::runtime_error);
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091500one"});
    EXPECT_EQ(mailbox.commands.back(), "RETR 2");
    EXPECT_NE(window.events.back(), "waiting");
}

// A crash may come at any moment: once a copy went out, its record must
// already be durable when anything else can happen (the pause after it, the
// next copy, of any message). The key joins once the message's copies are
// all out, before the next message's first copy, and the records go then.
TEST_F(CheckPassTest, EachCopyIsOnTheDiskBeforeThePauseAfterIt) {
    mailbox.messages = {Mail("one"), Mail("two")};
    window.rows = {Notify("o"), Forward("o"), Delete("t")};
    window.destinations = {"a@x.jp", "b@x.jp"};
    std::vector<std::size_t> recordsInPauses;
    std::vector<std::size_t> keptInPauses;
    window.afterSent = [&] {
        // Counted from the file on disk rather than from memory, so the numbers show what a crash
        // at that moment would leave.
        recordsInPauses.push_back(core::SplitLines(dir.Read("COPYLIST.txt")).size());
        keptInPauses.push_back(window.kept.size());
    };
    EXPECT_NO_THROW(RunPass());
    EXPECT_EQ(recordsInPauses, (std::vector<std::size_t>{1, 2, 3, 4, 1, 2, 3, 4}))
        << "notify a, b and forward a, b of one, then of two";
    EXPECT_EQ(keptInPauses, (std::vector<std::size_t>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(window.kept, (std::vector<std::string>{"20260305091500one", "20260305091500two"}));
    EXPECT_EQ(Keys(), window.kept) << "a deletion adds no key of its own when a mail went out";
    EXPECT_EQ(dir.Read("COPYLIST.txt"), "") << "handled: the records have done their part";
    EXPECT_EQ(deliveryFailure, std::nullopt);
}

// Killed in the pause after the notification: the next start sends the
// forward, never the notification again.
TEST_F(CheckPassTest, AKillInThePauseAfterACopyKeepsItsRecordAcrossARestart) {
    mailbox.messages = {Mail("one")};
    window.rows = {Notify("one"), Forward("one")};
    window.afterSent = [] { throw std::runtime_error("killed in the pause"); };
    EXPECT_THROW(RunPass(), std::runtime_error);
    EXPECT_TRUE(window.kept.empty()) << "not handled until the forward is out";

    Restart();
    // Clears the hook so the second pass runs to its end.
    window.afterSent = {};
    window.delivered.clear();
    RunPass();
    EXPECT_EQ(window.delivered, std::vector<std::string>{"to@example.jp tensou one"});
    EXPECT_EQ(window.kept, std::vector<std::string>{"20260305091500one"});
}

struct UncommittedCase {
    const char* name;
    // Message numbers count from 1, so 0 means every DELE is accepted.
    int refusedDele;  // the message whose DELE the server refuses; 0: none
    bool failQuit;
    bool restart;  // the program killed and started anew between the passes
    // The subjects the uncommitted-deletion log line is expected to list.
    std::string notCommitted;
};

// gtest uses this to print a parameter by its name in failure output.
void PrintTo(const UncommittedCase& row, std::ostream* out) {
    *out << row.name;
}

class UncommittedDeletionTest : public CheckPassTest,
                                public testing::WithParamInterface<UncommittedCase> {};

// DELE only marks a message; without QUIT the server keeps it, and a refused
// DELE did not even mark it. The log names every such message, and the next
// pass, also after a restart, deletes it again without sending anything
// twice: a notified message, whose key is kept, through the deletion list.
TEST_P(UncommittedDeletionTest, IsLoggedAndDoneByTheNextPass) {
    const UncommittedCase& row = GetParam();
    mailbox.messages = {Mail("only deleted"), Mail("notified deleted"), Mail("deleted too")};
    mailbox.failDeleteOf = row.refusedDele;
    mailbox.failQuit = row.failQuit;
    window.rows = {Notify("notified"), Delete("deleted")};
    EXPECT_THROW(RunPass(), std::runtime_error);
    ASSERT_FALSE(window.logs.empty());
    EXPECT_EQ(window.logs.back(),
              Sjis("削除は確定しませんでした(次回の処理で削除します)　件名:") + row.notCommitted);
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091500notified deleted"})
        << "the message only deleted is examined afresh next time";
    EXPECT_EQ(dir.Read("DELETELIST.txt"), "20260305091500notified deleted\r\n");

    if (row.restart) {
        Restart();
    } else {
        NextSession();
    }
    window.logs.clear();
    window.events.clear();
    RunPass();
    // The next session starts with no marks, so all three messages are retrieved and deleted again
    // and the QUIT commits them.
    EXPECT_EQ(mailbox.commands,
              (std::vector<std::string>{"LOGIN", "STAT", "RETR 1", "DELE 1", "RETR 2", "DELE 2",
                                        "RETR 3", "DELE 3", "QUIT"}));
    EXPECT_EQ(std::count_if(window.events.begin(), window.events.end(),
                            [](const std::string& e) { return e.starts_with("tuuchi"); }),
              0);
    // Three deletion log lines and no notification; the keys for the two messages only deleted
    // join after the notified message's stored key.
    EXPECT_EQ(window.logs.size(), 3u);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"20260305091500notified deleted",
                                                "20260305091500only deleted",
                                                "20260305091500deleted too"}));
    EXPECT_TRUE(deletions.Empty());
    EXPECT_EQ(dir.Read("DELETELIST.txt"), "") << "done: gone from the disk too";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UncommittedDeletionTest,
    testing::Values(UncommittedCase{"RefusedDeleOfAMessageOnlyDeleted", 3, false, false,
                                    Sjis("only deleted、notified deleted、deleted too")},
                    UncommittedCase{"RefusedDeleOfANotifiedMessage", 2, false, false,
                                    Sjis("only deleted、notified deleted")},
                    UncommittedCase{"RefusedDeleOfANotifiedMessageAcrossARestart", 2, false, true,
                                    Sjis("only deleted、notified deleted")},
                    UncommittedCase{"FailedQuitAcrossARestart", 0, true, true,
                                    Sjis("only deleted、notified deleted、deleted too")}),
    [](const testing::TestParamInfo<UncommittedCase>& info) { return info.param.name; });

struct RefusalCase {
    const char* name;
    // Runs as the copy to the second destination is sent.
    std::function<void()> refuse;         // what sending to the second destination throws
    bool restart;                         // the program killed and started anew between the passes
    // The destinations the next pass is expected to send to; empty means the refusal was for good.
    std::vector<std::string> secondPass;  // the copies the next pass sends
    std::string logHead;                  // of the refused copy's log line
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.name;
}

class RefusedCopyTest : public CheckPassTest, public testing::WithParamInterface<RefusalCase> {
protected:
    // Three destinations with the refusal on the middle one, and one message that both a notify
    // row and a delete row match.
    void SetUp() override {
        window.destinations = {"a@x.jp", "b@x.jp", "c@x.jp"};
        window.refusals["b@x.jp"] = GetParam().refuse;
        mailbox.messages = {Mail("hit")};
        window.rows = {Notify("hit"), Delete("hit")};
    }
};

// Each destination gets its own copy: a refusal leaves the others theirs;
// one that may pass is sent again by the next pass, to that destination
// alone, and the message is deleted once every copy is out; one refused for
// good is not sent again. The pass with a refusal counts as failed.
TEST_P(RefusedCopyTest, EachDestinationGetsOneCopy) {
    const RefusalCase& row = GetParam();
    const bool forGood = row.secondPass.empty();
    RunPass();
    EXPECT_EQ(window.delivered, (std::vector<std::string>{"a@x.jp tuuchi hit hit 20260305091500",
                                                          "c@x.jp tuuchi hit hit 20260305091500"}));
    ASSERT_EQ(window.logs.size(), forGood ? 3u : 2u);
    EXPECT_EQ(window.logs[0].rfind(Sjis(row.logHead) + "b@x.jp" + Sjis("　件名:hit　理由:"), 0), 0u)
        << window.logs[0];
    EXPECT_EQ(window.logs[1].rfind(Sjis("通知しました　件名:hit"), 0), 0u);
    ASSERT_TRUE(deliveryFailure.has_value());
    EXPECT_NE(window.logs[0].find(*deliveryFailure), std::string::npos)
        << "the server's words, in the log and as the pass's failure";
    // QUIT last together with exactly one DELE 1 must hold just when the refusal is for good.
    EXPECT_EQ(mailbox.commands.back() == "QUIT" &&
                  std::count(mailbox.commands.begin(), mailbox.commands.end(), "DELE 1") == 1,
              forGood)
        << "deleted only once every copy is out or refused for good";
    EXPECT_EQ(window.kept.size(), forGood ? 1u : 0u);

    // Clearing the refusals shows whether the next pass sends to that destination again.
    window.refusals.clear();  // the second destination would take it now
    if (row.restart) {
        Restart();
    } else {
        NextSession();
    }
    window.delivered.clear();
    window.logs.clear();
    RunPass();
    std::vector<std::string> expected;
    for (const std::string& to : row.secondPass) {
        expected.push_back(to + " tuuchi hit hit 20260305091500");
    }
    EXPECT_EQ(window.delivered, expected);
    EXPECT_EQ(deliveryFailure, std::nullopt);
    // kept is not cleared between passes, so for a refusal for good this is still the first pass's
    // key, and otherwise the key the second pass adds.
    EXPECT_EQ(window.kept, std::vector<std::string>{"20260305091500hit"});
    EXPECT_EQ(std::count(mailbox.commands.begin(), mailbox.commands.end(), "DELE 1"),
              forGood ? 0 : 1);
    // Every copy record is gone once the message is handled.
    EXPECT_TRUE(copies.Empty());

    // A third pass checks that the kept key now stops any further copies.
    NextSession();
    window.delivered.clear();
    RunPass();
    EXPECT_TRUE(window.delivered.empty()) << "handled: nothing goes out any more";
}

// The table pairs 5xx replies with a refusal for good and 4xx replies or a bare MailError with a
// retry in the next pass; the two cases for good expect three log lines because the deletion
// follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCopyTest,
    testing::Values(
        RefusalCase{"RefusedForGood",
                    [] { throw mail::MessageRefused(550, "550 5.1.1 <b@x.jp>: no such user"); },
                    false,
                    {},
                    "メールを送れませんでした(受け取りを拒否されたため再送しません)　宛先:"},
        RefusalCase{"RefusedForGoodAcrossARestart",
                    [] { throw mail::MessageRefused(554, "554 5.7.1 <b@x.jp>: refused"); },
                    true,
                    {},
                    "メールを送れませんでした(受け取りを拒否されたため再送しません)　宛先:"},
        RefusalCase{"RefusedForNow",
                    [] { throw mail::MessageRefused(451, "451 4.2.1 <b@x.jp>: try later"); },
                    false,
                    {"b@x.jp"},
                    "メールを送れませんでした(次回の処理で送ります)　宛先:"},
        RefusalCase{"RefusedForNowAcrossARestart",
                    [] { throw mail::MessageRefused(452, "452 4.2.2 <b@x.jp>: mailbox full"); },
                    true,
                    {"b@x.jp"},
                    "メールを送れませんでした(次回の処理で送ります)　宛先:"},
        RefusalCase{"ConnectionLostAcrossARestart",
                    [] { throw mail::MailError("SMTP connection lost"); },
                    true,
                    {"b@x.jp"},
                    "メールを送れませんでした(次回の処理で送ります)　宛先:"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// A mail server out of reach costs one try per destination of one mail: the
// mails after it wait for the next pass, as do the messages' deletions.
TEST_F(CheckPassTest, AMailServerOutOfReachIsTriedForOneMailOfAPass) {
    window.destinations = {"a@x.jp", "b@x.jp"};
    for (const char* to : {"a@x.jp", "b@x.jp"}) {
        window.refusals[to] = [] { throw mail::MailError("Cannot connect to 127.0.0.1:25"); };
    }
    mailbox.messages = {Mail("one"), Mail("two"), Mail("three")};
    window.rows = {Notify("o"), Forward("t"), Delete("three")};
    RunPass();
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"processing", "tuuchi one o 20260305091500", "log",
                                        "tuuchi one o 20260305091500", "log", "waiting"}))
        << "one is tried with both addresses, two and three not at all";
    EXPECT_EQ(deliveryFailure, "Cannot connect to 127.0.0.1:25");
    EXPECT_TRUE(window.kept.empty());
    EXPECT_EQ(std::count(mailbox.commands.begin(), mailbox.commands.end(), "DELE 3"), 0);

    window.refusals.clear();
    NextSession();
    RunPass();
    // Eight copies in the next pass: one's notification, two's notification and forward and
    // three's forward, each to both destinations.
    EXPECT_EQ(window.delivered.size(), 8u)
        << "one's notification, two's notification and forward, three's forward, to both";
    EXPECT_EQ(window.kept.size(), 3u);
    EXPECT_EQ(mailbox.commands.back(), "QUIT");
    EXPECT_EQ(std::count(mailbox.commands.begin(), mailbox.commands.end(), "DELE 3"), 1);
}

// STAT claims far more messages than exist; after message 1 every RETR returns nothing, and 16 in
// a row, RETR 2 through RETR 17, end the pass with an error. The commands are LOGIN, STAT, RETR 1
// and DELE 1 plus kMaxRefusedInARow RETRs, and the deletion of message 1 is logged as not
// committed.
TEST_F(CheckPassTest, ServerThatRefusesTheMessagesItAnnouncesEndsThePass) {
    mailbox.messages = {Mail("one")};
    mailbox.announced = 2'000'000'000;
    window.rows = {Delete("one")};
    try {
        RunPass();
        FAIL() << "the pass went on";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "POP3サーバーは2000000000通のメールがあると答えましたが、16通続けて取り出しを"
                     "断りました(メール番号17まで). チェックを中止しました.");
    }
    EXPECT_EQ(mailbox.commands.size(), 2u + 1u + 1u + CheckPass::kMaxRefusedInARow);
    EXPECT_EQ(mailbox.commands.back(), "RETR 17");
    EXPECT_EQ(window.logs.back().rfind(Sjis("削除は確定しませんでした"), 0), 0u);
}

// One message plus kMaxRefusedInARow announced means one fewer empty retrieval in a row than the
// limit, so the pass finishes with QUIT.
TEST_F(CheckPassTest, AFewRefusedMessagesAreSkipped) {
    mailbox.messages = {Mail("one")};
    mailbox.announced = CheckPass::kMaxRefusedInARow;  // 15 refused after the first
    window.rows = {Delete("one")};
    EXPECT_NO_THROW(RunPass());
    EXPECT_EQ(mailbox.commands.back(), "QUIT");
}

// Message 2 throws MessageTooLarge, so it is logged with its number and passed over; "t" would
// match two and three, but only three is deleted.
TEST_F(CheckPassTest, MessageOverTheSizeCapIsLoggedAndPassedOver) {
    mailbox.messages = {Mail("one"), Mail("two"), Mail("three")};
    mailbox.tooLarge = 2;
    window.rows = {Delete("t")};
    RunPass();
    EXPECT_EQ(window.logs.front(), Sjis("上限を超える大きさのため読み飛ばしました　メール番号:2"));
    EXPECT_EQ(mailbox.commands, (std::vector<std::string>{"LOGIN", "STAT", "RETR 1", "RETR 2",
                                                          "RETR 3", "DELE 3", "QUIT"}));
}

// StopRequested turns true after message 1 is handled, so messages 2 and 3 are never retrieved,
// yet QUIT is still sent to commit the deletion and the window returns to waiting.
TEST_F(CheckPassTest, StopRequestEndsThePassAfterTheCurrentMessageWithQuit) {
    mailbox.messages = {Mail("one"), Mail("two"), Mail("three")};
    window.rows = {Delete("o")};
    window.stopAfterMessages = 1;
    RunPass();
    EXPECT_EQ(mailbox.commands,
              (std::vector<std::string>{"LOGIN", "STAT", "RETR 1", "DELE 1", "QUIT"}));
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091500one"});
    EXPECT_EQ(window.events.back(), "waiting");
}

// The error on RETR 2 ends the pass without QUIT, while message 1's key is already in the send
// list.
TEST_F(CheckPassTest, LostConnectionDuringRetrievalEndsThePass) {
    mailbox.messages = {Mail("one"), Mail("two")};
    mailbox.failRetrieveOf = 2;
    window.rows = {Notify("one")};
    EXPECT_THROW(RunPass(), std::runtime_error);
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091500one"});
    EXPECT_EQ(mailbox.commands.back(), "RETR 2");
}

// No messages and no rows; QUIT throws after the window has already returned to waiting, and the
// error still reaches the caller.
TEST_F(CheckPassTest, FailedQuitStillShowsWaitingThenReportsTheError) {
    mailbox.failQuit = true;
    EXPECT_THROW(RunPass(), std::runtime_error);
    EXPECT_EQ(window.events.back(), "waiting");
}

struct OccursCase {
    const char* name;
    std::string keyword;
    std::string text;
    bool occurs;
};

class KeywordOccursTest : public testing::TestWithParam<OccursCase> {};

// KeywordOccurs compares raw bytes: case-sensitive, contiguous, and never true for an empty
// keyword.
TEST_P(KeywordOccursTest, ContiguousBytesCaseSensitive) {
    EXPECT_EQ(KeywordOccurs(GetParam().keyword, GetParam().text), GetParam().occurs);
}

// The byte comparison means half- and full-width letters differ and a one-byte keyword can match
// the second byte of a two-byte character, as the case names say; a space between two characters
// breaks the match.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordOccursTest,
    testing::Values(OccursCase{"Inside", "bc", "abcd", true},
                    OccursCase{"CaseMatters", "abc", "ABC", false},
                    OccursCase{"EmptyKeywordNowhere", "", "abc", false},
                    OccursCase{"EmptyKeywordNotInEmptyText", "", "", false},
                    OccursCase{"HalfAndFullWidthDiffer", "A", Sjis("Ａ"), false},
                    OccursCase{"MayStartOnASecondByte", "\x5c", Sjis("表"), true},
                    OccursCase{"SpanningTheFoldSpaceFails", Sjis("会議"), Sjis("会 議"), false},
                    OccursCase{"LongerThanText", "abcd", "abc", false}),
    [](const testing::TestParamInfo<OccursCase>& info) { return info.param.name; });

// The examined-message memory: messages whose unique id a pass examined to
// the end are not retrieved again while the mailbox and the rows stay.
class ExaminedTest : public CheckPassTest {
protected:
    // Collects both full and header-only retrievals, so tests can count what the pass fetched
    // without caring which command was used.
    std::vector<std::string> Retrievals() const {
        std::vector<std::string> found;
        for (const auto& command : mailbox.commands) {
            if (command.starts_with("RETR") || command.starts_with("TOP")) {
                found.push_back(command);
            }
        }
        return found;
    }
};

// Nothing matches, so every message is examined to the end and remembered; the second pass needs
// only UIDL. Adding a row, or changing the mailbox identity, changes the memory's basis, so every
// message is retrieved again.
TEST_F(ExaminedTest, ASecondPassRetrievesNothingUntilTheRowsChange) {
    mailbox.messages = {Mail("one"), Mail("two"), Mail("three")};
    mailbox.uids = {"u1", "u2", "u3"};
    window.rows = {Notify("nothing matches")};
    RunPass();
    EXPECT_EQ(Retrievals().size(), 3u);
    EXPECT_EQ(examined.Size(), 3u);

    NextSession();
    RunPass();
    EXPECT_EQ(mailbox.commands, (std::vector<std::string>{"LOGIN", "STAT", "UIDL", "QUIT"}));

    NextSession();
    window.rows.push_back(Delete("two"));
    RunPass();
    EXPECT_EQ(Retrievals(), (std::vector<std::string>{"RETR 1", "RETR 2", "RETR 3"}))
        << "a changed condition list examines everything once more";

    NextSession();
    mailbox.identity = "other.example.jp:110\ntaro";
    RunPass();
    EXPECT_EQ(Retrievals().size(), 3u) << "another mailbox: every message once more";
}

// In the second session u1 is gone and u3 is new as message 2; only that message is retrieved, its
// key carries second 1, and u1 is dropped from the memory while u2 stays.
TEST_F(ExaminedTest, OnlyNewMessagesAreRetrievedAndGoneOnesAreForgotten) {
    mailbox.messages = {Mail("one"), Mail("two")};
    mailbox.uids = {"u1", "u2"};
    window.rows = {Notify("new")};
    RunPass();

    NextSession();
    mailbox.messages = {Mail("two"), Mail("new one", 1)};
    mailbox.uids = {"u2", "u3"};
    RunPass();
    EXPECT_EQ(Retrievals(), std::vector<std::string>{"RETR 2"});
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091501new one"});
    EXPECT_FALSE(examined.Contains("u1"));
    EXPECT_TRUE(examined.Contains("u2") && examined.Contains("u3"));
}

// What a failing pass finished is remembered; the rest is examined next time,
// and nothing acted on is acted on again.
TEST_F(ExaminedTest, APassEndingInAnErrorLeavesTheRestForTheNextPass) {
    mailbox.messages = {Mail("one"), Mail("two"), Mail("three")};
    mailbox.uids = {"u1", "u2", "u3"};
    mailbox.failRetrieveOf = 2;
    window.rows = {Notify("o")};
    EXPECT_THROW(RunPass(), std::runtime_error);
    EXPECT_TRUE(examined.Contains("u1"));
    EXPECT_FALSE(examined.Contains("u2"));

    NextSession();
    RunPass();
    EXPECT_EQ(Retrievals(), (std::vector<std::string>{"RETR 2", "RETR 3"}));
    EXPECT_EQ(std::count_if(window.events.begin(), window.events.end(),
                            [](const std::string& e) { return e.starts_with("tuuchi one"); }),
              1);
}

// A deletion takes effect only with the QUIT: a message marked for deletion
// is never remembered, so a session that ends without QUIT leaves it to be
// examined, and deleted, again.
TEST_F(ExaminedTest, AMessageMarkedForDeletionIsNeverRemembered) {
    mailbox.messages = {Mail("delete me"), Mail("keep me")};
    mailbox.uids = {"u1", "u2"};
    mailbox.failQuit = true;
    window.rows = {Delete("delete")};
    EXPECT_THROW(RunPass(), std::runtime_error);
    EXPECT_FALSE(examined.Contains("u1"));
    EXPECT_TRUE(examined.Contains("u2"));

    NextSession();
    RunPass();
    EXPECT_EQ(mailbox.commands,
              (std::vector<std::string>{"LOGIN", "STAT", "UIDL", "RETR 1", "DELE 1", "QUIT"}));
}

struct FetchCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> retrievals;
};

class FetchTest : public ExaminedTest, public testing::WithParamInterface<FetchCase> {};

// The header alone when no row looks at the body; a matching forward row
// needs the whole message, since the forward carries its body.
TEST_P(FetchTest, RetrievesTheHeaderWhenItIsEnough) {
    mailbox.messages = {Mail("one"), Mail("two")};
    mailbox.messages[1].bodyLines = {"the body of two"};
    mailbox.top = true;
    window.rows = GetParam().rows;
    RunPass();
    EXPECT_EQ(Retrievals(), GetParam().retrievals);
    // The body list is checked only for the forward case, where the full retrieval of message 2
    // fills it.
    if (!window.rows.empty() && window.rows[0].action == Sjis("転送")) {
        EXPECT_EQ(bodyList, std::vector<std::string>{"the body of two"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FetchTest,
    testing::Values(
        FetchCase{"SubjectRowsOnly", {Notify("none"), Delete("none")}, {"TOP 1", "TOP 2"}},
        FetchCase{"ABodyRow",
                  {Notify("none"), Row{"x", false, false, true, Sjis("通知")}},
                  {"RETR 1", "RETR 2"}},
        FetchCase{"AMatchingForwardRow", {Forward("two")}, {"TOP 1", "TOP 2", "RETR 2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ids are written sorted under a basis line, each ending in CRLF, and the id with a blank is not
// added; reading the text back restores the basis and ids and leaves the memory unchanged. A
// missing basis line, an id with a blank or a control byte, or empty text makes the whole file
// read as empty.
TEST(ExaminedMessagesTest, TheFileComesBackAsWrittenAndADamagedOneIsForgotten) {
    ExaminedMessages memory;
    memory.Rebase("0123abcd");
    memory.Add("zeta");
    memory.Add("alpha");
    memory.Add("not an id");  // a blank is no id byte
    EXPECT_EQ(memory.FileText(), "basis 0123abcd\r\nalpha\r\nzeta\r\n");
    const auto read = ExaminedMessages::FromFileText(memory.FileText());
    EXPECT_EQ(read.Basis(), "0123abcd");
    EXPECT_TRUE(read.Contains("alpha") && read.Contains("zeta"));
    EXPECT_FALSE(read.Changed());

    for (const char* damaged :
         {"alpha\r\nzeta\r\n", "basis x\r\nal pha\r\n", "", "basis x\r\nalpha\r\nze\x01ta\r\n"}) {
        EXPECT_EQ(ExaminedMessages::FromFileText(damaged).Size(), 0u) << damaged;
    }
}

// Rebasing to the same basis keeps the ids and any other basis clears them; ("a", "b") and ("ab",
// "") must give different bases even though their texts join alike, and the identity takes part
// too.
TEST(ExaminedMessagesTest, AnotherBasisForgetsEveryId) {
    ExaminedMessages memory;
    memory.Rebase(ExaminationBasis("pop:110\nu", {"a", "b"}));
    memory.Add("id1");
    memory.Rebase(ExaminationBasis("pop:110\nu", {"a", "b"}));
    EXPECT_TRUE(memory.Contains("id1"));
    memory.Rebase(ExaminationBasis("pop:110\nu", {"ab", ""}));
    EXPECT_FALSE(memory.Contains("id1"));
    EXPECT_NE(ExaminationBasis("m", {"a"}), ExaminationBasis("n", {"a"}));
}

// Checks both length limits, 1 and 70 bytes, and that a space or a non-ASCII byte makes the id
// invalid.
TEST(ExaminedMessagesTest, UniqueIdsAreOneToSeventyPrintableBytes) {
    EXPECT_TRUE(IsUniqueId("!"));
    EXPECT_TRUE(IsUniqueId(std::string(70, '~')));
    EXPECT_FALSE(IsUniqueId(""));
    EXPECT_FALSE(IsUniqueId(std::string(71, 'a')));
    EXPECT_FALSE(IsUniqueId("a b"));
    EXPECT_FALSE(IsUniqueId("caf\xC3\xA9"));
}

}  // namespace
