// The check pass and the mails it sends: the window's side of them.

#include <QCheckBox>

#include <cstdint>
#include <functional>
#include <utility>

#include "app/PassInputGate.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/pass/CheckPass.h"
#include "core/pass/Delivery.h"
#include "core/pass/DeliverySettings.h"
#include "core/pass/Outbox.h"
#include "core/pass/PassTexts.h"
#include "core/pass/Pop3Mailbox.h"
#include "platform/DesktopNotifier.h"
#include "platform/SjisText.h"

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
                    MailCopies& copies) override {
            w_.Tuuchi(subject, sender, keyword, date, &copies);
        }
        void Tensou(const std::string& subject, const std::string& sender,
                    MailCopies& copies) override {
            w_.Tensou(subject, sender, &copies);
        }
        void ShowProcessing() override { w_.ShowProcessingState(); }
        void ShowWaiting() override { w_.ShowWaitingAfterPass(); }
        void KeepKey(const std::string& key) override { w_.KeepSendListKey(key); }
        bool StopRequested() override { return w_.StopFlag; }
        void LoginFailed(const std::exception& error) override {
            w_.NoteTokenFailure(error);
            if (const auto* refused = dynamic_cast<const mail::CertificateError*>(&error)) {
                w_.NoteCertificateRefusal(*refused, MailService::Pop3);
            } else {
                w_.LogLoginFailure(error);
            }
        }

    private:
        TfrmVestrelMain& w_;
    };

    // A client of its own for every pass: when an error ends the pass, the
    // connection closes with it, without QUIT, so the server keeps every
    // message this pass marked for deletion, and the next start begins afresh.
    mail::Pop3Client client;
    client.settings = IdPOP31.settings;
    client.settings.options.idle = WhileWaiting();
    client.settings.tls = TrustFor(client.settings.host, client.settings.port);
    try {
        client.settings.accessToken = AccessTokenIfSignedIn();
    } catch (const std::exception& error) {
        // No token, no login: this check fails as a failed login does.
        MakeLog(std::string(pass_text::kLoginFailed));
        LogLoginFailure(error);
        NoteTokenFailure(error);
        return;
    }

    Window window(*this);
    Pop3Mailbox mailbox(client);
    CheckPass pass(window, mailbox, SendList, BodyList, DeleteList, Copies, Examined);
    try {
        pass.Run();
    } catch (...) {
        LoginDelay = pass.LoginDelaySeconds();
        throw;
    }
    LoginDelay = pass.LoginDelaySeconds();
    // Each copy that could not be sent has its log line; the pass fails as
    // one that could not send a mail.
    if (const auto& failure = pass.DeliveryFailure()) {
        throw SendFailure(*failure);
    }
}

void TfrmVestrelMain::Tuuchi(const std::string& subject, const std::string& sender,
                             const std::string& keyword, const std::string& dateStamp,
                             MailCopies* copies) {
    EveryCopy every;
    MailCopies& wanted = copies != nullptr ? *copies : every;
    const NotifyBy by = NotifyByChoice();
    const std::string desktop(kDesktopDestination);
    if (by != NotifyBy::Mail && wanted.ShouldSend(desktop)) {
        desktop::Notify(
            sjis::ToUnicode(subject),
            sjis::ToUnicode(sender) + QStringLiteral("\nキーワード: ") + sjis::ToUnicode(keyword));
        wanted.Sent(desktop);
    }
    if (by != NotifyBy::Desktop) {
        SendOrFail([&] { MakeOutbox().Notify(subject, sender, keyword, dateStamp, wanted); });
    }
}

void TfrmVestrelMain::Tensou(const std::string& subject, const std::string& sender,
                             MailCopies* copies) {
    EveryCopy every;
    MailCopies& wanted = copies != nullptr ? *copies : every;
    SendOrFail([&] { MakeOutbox().Forward(subject, sender, BodyList, wanted); });
}

// What ends the delivery (a refused certificate or token, no token at all,
// or any copy when nothing keeps a record of them) ends the pass as a failed
// one; monitoring goes on and the next pass sends the copies still missing.
// A refused certificate keeps its own type, for the question it leads to.
void TfrmVestrelMain::SendOrFail(const std::function<void()>& send) {
    try {
        send();
    } catch (const mail::CertificateError&) {
        throw;
    } catch (const mail::MailError& error) {
        NoteTokenFailure(error);
        throw SendFailure(error.what());
    } catch (const TokenUnavailable& error) {
        NoteTokenFailure(error);
        throw SendFailure(error.what());
    }
}

Outbox TfrmVestrelMain::MakeOutbox() {
    // Read afresh for every mail: the fields may have been edited since the
    // pass began. The sender field is read first, then the server, then the
    // destinations: when several hold a character CP932 lacks, the error
    // names the first of them in this order.
    DeliverySettings settings;
    settings.sender = TextOf(eMail);
    settings.smtpHost = TextOf(eSMTP);
    settings.smtp = SmtpSettingsFromFields();
    // The signed-in account sends with its token, as it logs in.
    if (chkSmtpAuth->isChecked() && chkSmtpAuthSame->isChecked()) {
        settings.smtp.accessToken = AccessTokenIfSignedIn();
    }
    for (const TCBEditEx* field : DestinationFields()) {
        settings.destinations.push_back(TextOf(field));
    }
    settings.footer = {Extra.publisherName, Extra.publisherUrl};
    mail::ConnectionOptions connection;
    connection.idle = WhileWaiting();
    return Outbox(std::move(settings), std::move(connection),
                  [this](std::uint32_t ms) { Delay(ms); });
}

std::function<void()> TfrmVestrelMain::WhileWaiting() {
    return [this] { passInputGate_->HandleEventsWhileWaiting(); };
}
