// The check pass and the mails it sends: the window's side of them.

#include <functional>

#include "app/PassInputGate.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/CheckPass.h"
#include "core/Delivery.h"
#include "core/MailComposer.h"
#include "core/Pop3Mailbox.h"
#include "mail/SmtpClient.h"
#include "platform/SjisText.h"

namespace {

constexpr std::uint32_t kPauseAfterEachCopyMs = 3000;

void Deliver(TfrmVestrelMain& window, const ComposedMail& mail,
             const std::function<void()>& whileWaiting, const std::function<void()>& sent) {
    mail::SmtpSettings smtp;
    smtp.port = window.Extra.smtpPort;
    smtp.options.idle = whileWaiting;
    const std::string host = window.TextOf(window.eSMTP);
    const std::vector<std::string> destinations = {
        window.TextOf(window.eSend1), window.TextOf(window.eSend2), window.TextOf(window.eSend3),
        window.TextOf(window.eSend4), window.TextOf(window.eSend5)};
    DeliverToEach(
        destinations,
        [&](const std::string& address) {
            mail::SendOneMail(smtp, host, mail.subject, address, mail.sender, mail.body);
            if (sent) {
                sent();
            }
        },
        [&] { window.Delay(kPauseAfterEachCopyMs); });
}

}  // namespace

void TfrmVestrelMain::PopStart() {
    // The pass reaches the window's private state through this local class,
    // which has the access of the method it is declared in.
    class Window final : public PassWindow {
    public:
        explicit Window(TfrmVestrelMain& window) : w_(window) {}
        int JokenCount() const override { return w_.JokenCount; }
        std::string Cell(int col, int row) const override {
            return sjis::FromUnicode(w_.sgeJokenItiran->Cells(col, row), QString());
        }
        void MakeLog(const std::string& text) override { w_.MakeLog(text); }
        void Tuuchi(const std::string& subject, const std::string& sender,
                    const std::string& keyword, const std::string& date,
                    const std::function<void()>& sent) override {
            w_.Tuuchi(subject, sender, keyword, date, sent);
        }
        void Tensou(const std::string& subject, const std::string& sender,
                    const std::function<void()>& sent) override {
            w_.Tensou(subject, sender, sent);
        }
        void ShowProcessing() override { w_.ShowProcessingState(); }
        void ShowWaiting() override { w_.ShowWaitingAfterPass(); }
        void KeepKey(const std::string& key) override { w_.KeepSendListKey(key); }
        bool StopRequested() override { return w_.StopFlag; }

    private:
        TfrmVestrelMain& w_;
    };

    // A client of its own for every pass: when an error ends the pass, the
    // connection closes with it, without QUIT, so the server keeps every
    // message this pass marked for deletion, and the next start begins afresh.
    mail::Pop3Client client;
    client.host = IdPOP31.host;
    client.port = IdPOP31.port;
    client.username = IdPOP31.username;
    client.password = IdPOP31.password;
    client.options = IdPOP31.options;
    client.maxMessageSize = IdPOP31.maxMessageSize;
    client.options.idle = WhileWaiting();

    Window window(*this);
    Pop3Mailbox mailbox(client);
    CheckPass(window, mailbox, SendList, BodyList, DeletionsToRetry).Run();
}

void TfrmVestrelMain::Tuuchi(const std::string& subject, const std::string& sender,
                             const std::string& keyword, const std::string& dateStamp,
                             const std::function<void()>& sent) {
    Deliver(*this, ComposeNotification(subject, sender, keyword, dateStamp, TextOf(eMail), Extra),
            WhileWaiting(), sent);
}

void TfrmVestrelMain::Tensou(const std::string& subject, const std::string& sender,
                             const std::function<void()>& sent) {
    Deliver(*this, ComposeForward(subject, sender, BodyList, TextOf(eMail)), WhileWaiting(), sent);
}

std::function<void()> TfrmVestrelMain::WhileWaiting() {
    return [this] { passInputGate_->HandleEventsWhileWaiting(); };
}
