// One check of the watch: the check pass over the mailbox, the mails it
// sends, and how its failures are told.

#include <algorithm>
#include <utility>

#include "core/pass/CheckPass.h"
#include "core/pass/ConditionLayout.h"
#include "core/pass/Delivery.h"
#include "core/pass/MailboxFactory.h"
#include "core/pass/PassTexts.h"
#include "core/settings/SettingError.h"
#include "core/watch/LogText.h"
#include "core/watch/Watch.h"
#include "mail/TokenRefused.h"

namespace core {

namespace {

// A mail the check could not send: the check fails, monitoring goes on.
class SendFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What ends the delivery (a refused certificate or token, no token at all,
// or any copy when nothing keeps a record of them) ends the check as a
// failed one; monitoring goes on and the next check sends the copies still
// missing. A refused certificate keeps its own type, for the question it
// leads to.
template <typename Send, typename Noted>
void SendOrFail(const Send& send, const Noted& noteTokenFailure) {
    try {
        send();
    } catch (const mail::CertificateError&) {
        throw;
    } catch (const mail::MailError& error) {
        noteTokenFailure(error);
        throw SendFailure(error.what());
    } catch (const TokenUnavailable& error) {
        noteTokenFailure(error);
        throw SendFailure(error.what());
    }
}

}  // namespace

// What the check pass reaches of the watch and of the check's needs.
class Watch::Host final : public PassHost {
public:
    Host(Watch& watch, CheckNeeds& needs) : watch_(watch), needs_(needs) {}
    int RowCount() const override { return needs_.RowCount(); }
    std::string Cell(int col, int row) const override { return needs_.Cell(col, row); }
    void Log(const std::string& text) override { watch_.view_.Log(text); }
    void Notify(const std::string& subject, const std::string& sender, const std::string& keyword,
                const std::string& date, MailCopies& copies) override {
        const NotifyBy by = watch_.mail_.notifyBy;
        const std::string desktop(kDesktopDestination);
        if (by != NotifyBy::Mail && copies.ShouldSend(desktop)) {
            watch_.view_.NotifyDesktop(Utf8Of(subject),
                                       Utf8Of(sender) + "\nキーワード: " + Utf8Of(keyword));
            copies.Sent(desktop);
        }
        if (by != NotifyBy::Desktop) {
            Send([&] { watch_.MakeOutbox(needs_).Notify(subject, sender, keyword, date, copies); });
        }
    }
    void Forward(const std::string& subject, const std::string& sender,
                 MailCopies& copies) override {
        Send([&] { watch_.MakeOutbox(needs_).Forward(subject, sender, watch_.bodyList_, copies); });
    }
    void ShowProcessing() override { watch_.view_.ShowProcessing(); }
    void ShowWaiting() override { watch_.view_.ShowWaiting(); }
    void KeepKey(const std::string& key) override { watch_.KeepKey(key); }
    bool StopRequested() override { return watch_.stopRequested_; }
    void LoginFailed(const std::exception& error) override { watch_.LoginFailed(error); }

private:
    template <typename Do>
    void Send(const Do& send) {
        SendOrFail(send, [this](const std::exception& error) { watch_.NoteTokenFailure(error); });
    }

    Watch& watch_;
    CheckNeeds& needs_;
};

CheckReport Watch::RunCheck(CheckNeeds& needs) {
    // One connection per mailbox: the idle one closes while the check runs.
    StopIdle();
    report_ = {};
    running_ = true;
    // A check asked for while this one runs comes after it.
    checkAsked_ = false;
    try {
        RunCheckAndSave(needs);
        NoteHealth(needs);
    } catch (...) {
        running_ = false;
        throw;
    }
    running_ = false;
    return std::exchange(report_, {});
}

void Watch::RunCheckAndSave(CheckNeeds& needs) {
    try {
        RunCheckPass(needs);
    } catch (const mail::CertificateError& refused) {
        // Only a mail can get here with it (the login takes its own): the
        // message was not acted on and is tried again by the next check,
        // after the user has been asked about the certificate.
        SaveAfterCheck();
        NoteCertificateRefusal(refused, MailService::Smtp);
        view_.ShowWaiting();
        return;
    } catch (const SendFailure& failure) {
        SaveAfterCheck();
        CheckFailed("メール送信失敗", failure);
        return;
    } catch (const FileError&) {
        SaveOnTheWayOut();
        throw;
    } catch (const SettingError&) {
        SaveOnTheWayOut();
        throw;
    } catch (const std::exception& error) {
        SaveAfterCheck();
        CheckFailed(ProtocolName() + "受信失敗", error);
        return;
    }
    SaveAfterCheck();
}

// The error that ends monitoring goes on; one of the save is told beside it.
void Watch::SaveOnTheWayOut() {
    try {
        SaveAfterCheck();
    } catch (const std::exception& error) {
        view_.TellError(error);
    }
}

void Watch::RunCheckPass(CheckNeeds& needs) {
    // The pass writes the deletions and copies still to do as it goes.
    PrepareDirectory();
    MailboxAccess access = Access(needs, !DeletesAnything(needs));
    try {
        access.accessToken = AccessToken(needs);
    } catch (const std::exception& error) {
        // No token, no login: this check fails as a failed login does.
        Log(ProtocolName() + "ログイン失敗");
        LoginFailed(error);
        return;
    }
    const auto mailbox = MakeMailbox(mail_, std::move(access));
    Host host(*this, needs);
    CheckPass pass(host, *mailbox, sendList_, bodyList_, deletions_, copies_, examined_);
    pass.Guard(Guard());
    try {
        pass.Run();
    } catch (...) {
        loginDelay_ = pass.LoginDelaySeconds();
        NoteHeldBack(pass);
        throw;
    }
    loginDelay_ = pass.LoginDelaySeconds();
    NoteHeldBack(pass);
    // Each copy that could not be sent has its log line; the check fails as
    // one that could not send a mail.
    if (const auto& failure = pass.DeliveryFailure()) {
        throw SendFailure(*failure);
    }
}

MailboxAccess Watch::Access(CheckNeeds& needs, bool readOnly) {
    MailboxAccess access;
    access.readOnly = readOnly;
    access.log = [this](const std::string& line) { view_.Log(line); };
    access.options.idle = [&needs] { needs.WhileWaiting(); };
    access.options.readTimeoutMs = readTimeoutMs_;
    access.tls = TrustFor(mail_.pop3Server, mail_.pop3Port);
    return access;
}

DeletionGuard Watch::Guard() const {
    DeletionGuard guard;
    guard.limit = extra_.deleteLimit;
    guard.allowed = &allowedDeletions_;
    guard.kept = &kept_;
    return guard;
}

// The allowance is for the next check that gets through its examination;
// what it held back is a warning, told on the desktop, and a question for
// the window.
void Watch::NoteHeldBack(const CheckPass& pass) {
    if (pass.Settled()) {
        allowedDeletions_.clear();
    }
    report_.guarded = pass.HeldBack();
    if (!report_.guarded.empty()) {
        view_.NotifyDesktop("オルベリン: 削除を保留しました",
                            "削除件数が上限を超えたため削除しませんでした　件数:" +
                                std::to_string(report_.guarded.size()));
    }
}

std::string Watch::ProtocolName() const {
    return mail_.protocol == MailProtocol::Imap ? "IMAP" : "POP3";
}

bool Watch::DeletesAnything(const CheckNeeds& needs) {
    for (int row = 1; row <= needs.RowCount(); ++row) {
        if (needs.Cell(kActionCol, row) == condition_text::kDelete) {
            return true;
        }
    }
    return false;
}

void Watch::StartIdle(CheckNeeds& needs, IdleWatch::Events events) {
    StopIdle();
    if (mail_.protocol != MailProtocol::Imap) {
        return;
    }
    MailboxAccess access;
    access.tls = TrustFor(mail_.pop3Server, mail_.pop3Port);
    access.options.readTimeoutMs = readTimeoutMs_;
    try {
        access.accessToken = AccessToken(needs);
    } catch (const std::exception&) {
        return;  // the next check says why
    }
    idle_ = std::make_unique<IdleWatch>(ImapSettingsFor(mail_, access), ImapFolderOf(mail_),
                                        std::move(events));
}

std::int32_t Watch::IdleFailed(const std::string& reason) {
    constexpr std::int32_t kFirstPause = 5;
    constexpr std::int32_t kLongestPause = 5 * 60;
    if (idleFailures_ == 0) {
        Log("IMAPの待ち受けの接続が切れました　理由:" + reason);
    }
    const int doublings = std::min(idleFailures_++, 6);
    return std::min(kFirstPause << doublings, kLongestPause);
}

void Watch::CheckFailed(const std::string& what, const std::exception& error) {
    view_.Log(LogLine(what));
    view_.Log(LogLine("理由:") + ReasonBytes(error));
    NoteTrouble(what + ": " + ReasonUtf8(error));
    view_.ShowWaiting();
}

void Watch::LoginFailed(const std::exception& error) {
    NoteTokenFailure(error);
    if (const auto* refused = dynamic_cast<const mail::CertificateError*>(&error)) {
        NoteCertificateRefusal(
            *refused, mail_.protocol == MailProtocol::Imap ? MailService::Imap : MailService::Pop3);
        return;
    }
    view_.Log(LogLine("理由:") + ReasonBytes(error));
    NoteTrouble(ProtocolName() + "ログイン失敗: " + ReasonUtf8(error));
}

void Watch::NoteTrouble(const std::string& reason) {
    report_.failed = true;
    report_.trouble = reason;
    lastTrouble_ = reason;
}

std::optional<std::string> Watch::AccessToken(CheckNeeds& needs) {
    if (mail_.authMethod == AuthMethod::Password) {
        return std::nullopt;
    }
    return tokens_.AccessToken(
        [&needs](const std::string& refreshToken) { return needs.RenewAccessToken(refreshToken); });
}

// A refused access token is renewed by the next check; a refused refresh
// token asks the user, once, to sign in again.
void Watch::NoteTokenFailure(const std::exception& error) {
    if (dynamic_cast<const mail::TokenRefused*>(&error) != nullptr) {
        tokens_.ForgetAccessToken();
    }
    if (dynamic_cast<const SignInNeeded*>(&error) == nullptr || signInAsked_) {
        return;
    }
    signInAsked_ = true;
    report_.signInNeeded = ReasonUtf8(error);
}

mail::SmtpSettings Watch::SmtpSettings() const {
    mail::SmtpSettings settings;
    settings.port = mail_.smtpPort;
    settings.security = static_cast<mail::SmtpSecurity>(mail_.smtpSecurity);
    // "なし" is the user's choice to send the password without encryption.
    settings.allowPlainAuth = settings.security == mail::SmtpSecurity::None;
    if (mail_.smtpAuth) {
        const bool same = mail_.smtpAuthSameAsPop3;
        settings.username = same ? mail_.userId : mail_.smtpUserId;
        settings.password = same ? mail_.password : mail_.smtpPassword;
    }
    settings.tls = TrustFor(mail_.smtpServer, settings.port);
    return settings;
}

// The destinations are read afresh for every mail.
Outbox Watch::MakeOutbox(CheckNeeds& needs) {
    DeliverySettings settings;
    settings.sender = mail_.mailAddress;
    settings.smtpHost = mail_.smtpServer;
    settings.smtp = SmtpSettings();
    // The signed-in account sends with its token, as it logs in.
    if (mail_.smtpAuth && mail_.smtpAuthSameAsPop3) {
        settings.smtp.accessToken = AccessToken(needs);
    }
    settings.destinations = needs.Destinations();
    settings.footer = {extra_.publisherName, extra_.publisherUrl};
    mail::ConnectionOptions connection;
    connection.idle = [&needs] { needs.WhileWaiting(); };
    return Outbox(std::move(settings), std::move(connection),
                  [&needs](std::uint32_t ms) { needs.Pause(ms); });
}

}  // namespace core
