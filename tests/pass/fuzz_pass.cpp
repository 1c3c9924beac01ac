// One check pass over one arbitrary message: parsing, body conversion, the
// three sweeps and the composition of both mails. A composed header that
// holds a line break, or a key that does, is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pass/CheckPass.h"
#include "core/pass/ConditionLayout.h"
#include "core/pass/MailComposer.h"
#include "core/settings/ExtraSettings.h"
#include "core/watch/CopyList.h"
#include "core/watch/DeletionList.h"
#include "core/watch/SendList.h"
#include "mail/Message.h"

namespace {

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

// Keys and log lines go to line files: a line break would split them, a NUL
// would cut the text short where it is handed on. A tab or another control
// byte of the subject stays, as the sender wrote it.
void RequireOneLine(std::string_view text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        std::abort();
    }
}

class OneMessageMailbox final : public PassMailbox {
public:
    explicit OneMessageMailbox(std::string_view raw) : raw_(raw) {}
    void Connect() override {}
    int CheckMessages() override { return 1; }
    std::optional<mail::Message> Retrieve(int) override { return mail::ParseMessage(raw_); }
    void Delete(int) override {}
    void Disconnect() override {}

private:
    std::string_view raw_;
};

// Three rows, one per action, all places searched, with keywords cut from
// the input so that some of them match.
class ComposingWindow final : public PassHost {
public:
    ComposingWindow(std::string keyword, const std::vector<std::string>& bodyList)
        : keyword_(std::move(keyword)), bodyList_(bodyList) {}
    int RowCount() const override { return 3; }
    std::string Cell(int col, int row) const override {
        if (col == 0) {
            return keyword_;
        }
        if (col < 4) {
            return std::string(condition_text::kMark);
        }
        const std::string_view actions[] = {condition_text::kNotify, condition_text::kForward,
                                            condition_text::kDelete};
        return std::string(actions[(row - 1) % 3]);
    }
    void Log(const std::string& text) override { RequireOneLine(text); }
    void Notify(const std::string& subject, const std::string& sender, const std::string& keyword,
                const std::string& date, MailCopies& copies) override {
        const ComposedMail mail =
            ComposeNotification(subject, sender, keyword, date, "watch@example.jp", {});
        RequireOneLine(mail.subject);
        RequireOneLine(mail.sender);
        SendCopy(copies);
    }
    void Forward(const std::string& subject, const std::string& sender,
                 MailCopies& copies) override {
        const ComposedMail mail = ComposeForward(subject, sender, bodyList_, "watch@example.jp");
        RequireOneLine(mail.subject);
        RequireOneLine(mail.sender);
        SendCopy(copies);
    }
    // One destination, and a record of it that comes back as written.
    static void SendCopy(MailCopies& copies) {
        if (copies.ShouldSend("to@example.jp")) {
            copies.Sent("to@example.jp");
        }
    }
    void ShowProcessing() override {}
    void ShowWaiting() override {}
    void KeepKey(const std::string& key) override { RequireOneLine(key); }
    bool StopRequested() override { return false; }

private:
    std::string keyword_;
    const std::vector<std::string>& bodyList_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    // The keyword: a few bytes from the middle of the input. A condition cell
    // never holds a line break (one line of the edit box, one cell of a line
    // of the condition file, whose cells are separated by tabs).
    std::string keyword(raw.substr(size / 2, size % 5));
    std::erase_if(keyword, IsControl);
    SendList sendList;
    std::vector<std::string> bodyList;
    ComposingWindow window(keyword, bodyList);
    OneMessageMailbox mailbox(raw);
    DeletionList deletions;
    CopyList copies;
    ExaminedMessages examined;
    CheckPass(window, mailbox, sendList, bodyList, deletions, copies, examined).Run();
    for (const std::string& key : sendList) {
        RequireOneLine(key);
    }
    return 0;
}
