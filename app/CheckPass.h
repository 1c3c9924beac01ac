#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mail/Message.h"

class SendList;

// What the check pass needs of the main window. Cells are Shift_JIS; a cell
// past the end of the condition list reads as empty.
class PassWindow {
public:
    virtual ~PassWindow() = default;
    [[nodiscard]] virtual int JokenCount() const = 0;
    [[nodiscard]] virtual std::string Cell(int col, int row) const = 0;
    virtual void MakeLog(const std::string& text) = 0;
    virtual void Tuuchi(const std::string& subject, const std::string& sender,
                        const std::string& keyword, const std::string& date) = 0;
    virtual void Tensou(const std::string& subject, const std::string& sender) = 0;
    // "処理中", painted at once; and back to "待機中" with the stop button enabled.
    virtual void ShowProcessing() = 0;
    virtual void ShowWaiting() = 0;
};

// The POP3 mailbox as the pass uses it. Every failure is an exception.
class PassMailbox {
public:
    virtual ~PassMailbox() = default;
    virtual void Connect() = 0;
    [[nodiscard]] virtual int CheckMessages() = 0;
    // A negative reply gives the empty message.
    [[nodiscard]] virtual mail::Message Retrieve(int number) = 0;
    virtual void Delete(int number) = 0;
    virtual void Disconnect() = 0;
};

// True when `keyword` appears in `text` as one contiguous run of bytes; an
// empty keyword appears nowhere.
[[nodiscard]] bool KeywordOccurs(std::string_view keyword, std::string_view text);

// One check pass over the whole mailbox. A failed login is logged and ends the
// pass quietly. Any other error ends it where it happens and goes on to the
// caller: no QUIT is sent (so the server keeps every message marked for
// deletion), the window is left as it is, and the key of the message under
// examination is not added.
class CheckPass {
public:
    CheckPass(PassWindow& window, PassMailbox& mailbox, SendList& sendList,
              std::vector<std::string>& bodyList)
        : window_(window), mailbox_(mailbox), sendList_(sendList), bodyList_(bodyList) {}
    CheckPass(const CheckPass&) = delete;
    CheckPass& operator=(const CheckPass&) = delete;

    void Run();

private:
    struct Facts {
        std::string subject;
        std::string sender;
        std::string stamp;
        std::string key;  // stamp + subject
    };
    enum class Action { Notify, Forward, Delete };

    [[nodiscard]] bool LogIn();
    void Examine(int number);
    // Returns true when any row of `action` matched.
    bool Sweep(Action action, int number, const Facts& facts);
    [[nodiscard]] bool RowMatches(int row, const std::string& keyword, const Facts& facts) const;
    void Act(Action action, int number, const Facts& facts, const std::string& keyword);

    PassWindow& window_;
    PassMailbox& mailbox_;
    SendList& sendList_;
    std::vector<std::string>& bodyList_;
};
