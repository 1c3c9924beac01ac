// The checks of the mailboxes: each runs in a thread of its own, and its
// report is painted on the window's thread once it is over; between checks an
// IMAP mailbox idles on its folder.

#include <QLabel>
#include <QMetaObject>

#include <algorithm>
#include <stdexcept>

#include "app/OAuthClientChoice.h"
#include "app/TokenRefresh.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/pass/ConditionLayout.h"
#include "core/settings/ConditionFile.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

void TfrmVestrelMain::PopStart() {
    for (auto& mailbox : mailboxes_) {
        PopStart(*mailbox);
    }
}

// The window goes on answering while the check runs; PassFinished takes the
// report.
void TfrmVestrelMain::PopStart(WatchedMailbox& mailbox) {
    if (mailbox.Checking()) {
        return;
    }
    mailbox.lastError = nullptr;
    mailbox.check = std::make_unique<BackgroundCheck>(
        mailbox.watch, PassInputs(mailbox), this,
        [this, id = mailbox.entry.id](const core::CheckReport& report, std::exception_ptr error) {
            if (WatchedMailbox* done = FindMailbox(id)) {
                PassFinished(*done, report, error);
            }
        });
}

bool TfrmVestrelMain::PassRunning() const {
    return std::any_of(mailboxes_.begin(), mailboxes_.end(),
                       [](const auto& mailbox) { return mailbox->Checking(); });
}

void TfrmVestrelMain::PassFinished(WatchedMailbox& mailbox, const core::CheckReport& report,
                                   std::exception_ptr error) {
    mailbox.check.reset();
    mailbox.lastReport = report;
    RunReportingErrors([this] { ApplyGuardAnswer(); });
    if (!error) {
        try {
            SaveLogIfChanged();
        } catch (...) {
            error = std::current_exception();
        }
    } else {
        RunReportingErrors([this] { SaveLogIfChanged(); });
    }
    mailbox.lastError = error;
    if (error) {
        // Only what another check cannot mend gets here (a data file that
        // cannot be written, a setting that cannot be used): monitoring ends
        // with the error, and the window takes the stopped state so that it
        // can be started again or closed.
        EndMonitoring();
        RunReportingErrors([error] { std::rethrow_exception(error); });
        return;
    }
    PaintReport(mailbox, report);
    if (mailbox.watch.Monitoring()) {
        WaitForNextPass(mailbox);
    }
}

void TfrmVestrelMain::WaitForNextPass(WatchedMailbox& mailbox) {
    if (mailbox.watch.StopRequested()) {
        EndMonitoring(mailbox);
        return;
    }
    mailbox.watch.RestartCountdown();
    ShowNextCheck();
    UpdateTray();
    StartIdle(mailbox);
    // A check asked for while this one ran (the idle connection's news,
    // 今すぐチェック) comes now.
    if (mailbox.watch.CheckAsked()) {
        CheckNow(mailbox);
    }
}

void TfrmVestrelMain::CheckNow(WatchedMailbox& mailbox) {
    if (mailbox.Waiting()) {
        mailbox.watch.SetSecondsLeft(0);
        QueuePass(mailbox);
    }
}

// The idle connection's news arrives from its thread; the window acts on it
// between checks only.
void TfrmVestrelMain::StartIdle(WatchedMailbox& mailbox) {
    core::SnapshotNeeds needs(PassInputs(mailbox), std::make_shared<core::CheckCancel>());
    core::IdleWatch::Events events;
    const int id = mailbox.entry.id;
    events.newMail = [this, id] {
        QMetaObject::invokeMethod(
            this, [this, id] { IdleNewMail(id); }, Qt::QueuedConnection);
    };
    events.failed = [this, id](const std::string& reason) {
        QMetaObject::invokeMethod(
            this, [this, id, reason] { IdleFailed(id, reason); }, Qt::QueuedConnection);
    };
    mailbox.watch.StartIdle(needs, std::move(events));
}

// During a check the mail may have come after the list was read: the next
// check follows at once.
void TfrmVestrelMain::IdleNewMail(int mailboxId) {
    WatchedMailbox* mailbox = FindMailbox(mailboxId);
    if (mailbox == nullptr || !mailbox->watch.Monitoring()) {
        return;
    }
    mailbox->watch.AskForCheck();
    if (mailbox->Waiting()) {
        mailbox->watch.IdleNewMail();
        CheckNow(*mailbox);
    }
}

void TfrmVestrelMain::IdleFailed(int mailboxId, const std::string& reason) {
    WatchedMailbox* mailbox = FindMailbox(mailboxId);
    if (mailbox == nullptr || !mailbox->Waiting()) {
        return;
    }
    const std::int32_t pause = mailbox->watch.IdleFailed(reason);
    if (mailbox->watch.SecondsLeft() > pause) {
        mailbox->watch.SetSecondsLeft(pause);
        ShowNextCheck();
    }
    SaveLogIfChanged();
}

void TfrmVestrelMain::PaintReport(WatchedMailbox& mailbox, const core::CheckReport& report) {
    if (report.signInNeeded) {
        // Several mailboxes: the question names the one to sign in again.
        const std::string name = mailboxes_.size() > 1
                                     ? "[" + ListedName(mailbox.entry).toStdString() + "] "
                                     : std::string();
        AskToSignInAgain(name + *report.signInNeeded);
    }
    if (report.certificate) {
        pendingCertificate_ = PendingCertificate{mailbox.entry.id, *report.certificate};
    }
    if (!report.guarded.empty()) {
        guardQuestion_ = GuardQuestion{mailbox.entry.id, report.guarded, std::nullopt};
    }
    ShowHealth();
    AskAboutPendingCertificate();
    AskAboutGuardedDeletions();
}

// The condition rows as typed that apply to the mailbox, and the
// destinations: when several fields hold a character CP932 lacks, the error
// names the first of them. The OAuth2 client is the mailbox's.
core::CheckInputs TfrmVestrelMain::PassInputs(const WatchedMailbox& mailbox) {
    std::vector<ConditionCells> rows;
    for (int row = 1; row <= JokenCount; ++row) {
        ConditionCells cells;
        for (int col = 0; col < kConditionColumns; ++col) {
            cells[std::size_t(col)] = sjis::FromUnicode(sgeJokenItiran->Cells(col, row), QString());
        }
        rows.push_back(std::move(cells));
    }
    core::CheckInputs inputs;
    inputs.rows = ConditionRowsFor(rows, mailbox.entry.name);
    try {
        for (const TCBEditEx* field : DestinationFields()) {
            inputs.destinations.push_back(TextOf(field));
        }
    } catch (...) {
        inputs.destinationError = std::current_exception();
    }
    const OAuthClient client = oauth_choice::EffectiveClient(
        OAuthClientOf(mailbox.watch.Settings()), mailbox.watch.Settings().authMethod);
    inputs.renewAccessToken = [client](const std::string& refreshToken) {
        return ToTokenGrant(RefreshAccessToken(client, QString::fromStdString(refreshToken)));
    };
    return inputs;
}
