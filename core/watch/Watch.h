#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/files/AtomicFile.h"
#include "core/files/ProfileFile.h"
#include "core/pass/CheckPass.h"
#include "core/pass/MailboxFactory.h"
#include "core/pass/Outbox.h"
#include "core/secrets/TokenState.h"
#include "core/settings/DataFiles.h"
#include "core/settings/ExtraSettings.h"
#include "core/settings/MailSettings.h"
#include "core/settings/MailboxFiles.h"
#include "core/watch/CheckReport.h"
#include "core/watch/CopyList.h"
#include "core/watch/DeletionList.h"
#include "core/watch/ExaminedMessages.h"
#include "core/watch/HealthMailSchedule.h"
#include "core/watch/IdleWatch.h"
#include "core/watch/KeptList.h"
#include "core/watch/NamingView.h"
#include "core/watch/SendList.h"
#include "core/watch/TrialResult.h"
#include "core/watch/WatchHealth.h"
#include "core/watch/WatchPorts.h"
#include "mail/ConnectionOptions.h"
#include "mail/SmtpClient.h"
#include "mail/SystemTrust.h"

namespace core {

// One watched mailbox: its settings, what it remembers between checks (the
// processed-message list, the examined messages, the deletions and copies
// still to do), the monitoring run (stop and check requests, the countdown,
// the login delay, the certificates refused, the sign-in asked for), its
// health and the OAuth2 tokens. It runs a check and reports how it went; the
// window shows the report.
//
// The data files are those of `files`, the first mailbox's unless told;
// `unread` (the window's) names the files that could not be read at start,
// which saves leave alone. A further mailbox's directory is made before its
// first file is written.
class Watch {
public:
    using Clock = std::function<std::time_t()>;

    Watch(WatchView& view, UnreadFiles& unread,
          MailboxFiles files = FilesOfMailbox(kFirstMailboxId));
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // The settings record: read with the settings file, and taken from the
    // settings page when monitoring starts. The trusted certificates are read
    // from `profile` (the settings file) with it.
    void Apply(MailSettings mail, const ExtraSettings& extra, const ProfileFile& profile);
    // The record alone, the lists, the run and the health left as they are.
    void Apply(MailSettings mail) { mail_ = std::move(mail); }
    [[nodiscard]] const MailSettings& Settings() const { return mail_; }
    [[nodiscard]] const MailboxFiles& Files() const { return files_; }
    // The mailbox's name (Shift_JIS), which every job log line, desktop
    // notification and health mail of the watch then begins with, in
    // brackets. Empty, the default, for none: one mailbox alone is not named.
    void SetName(std::string shiftJisName) { view_.SetName(std::move(shiftJisName)); }
    [[nodiscard]] const std::string& Name() const { return view_.Name(); }
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // How long a check waits for a server that has stopped answering.
    void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }

    // What the watch remembers. BodyList holds the body texts of the message
    // under examination.
    [[nodiscard]] ::SendList& SendList() { return sendList_; }
    [[nodiscard]] std::vector<std::string>& BodyList() { return bodyList_; }
    // Reads the lists; `tell` hears of a file that exists but cannot be read.
    void ReadLists(const std::function<void(const FileError&)>& tell);
    void SaveSendList();
    void SaveExamined();
    // What a check added, at once: the processed-message list first, since
    // it is what prevents a second action, then the examined messages.
    void SaveAfterCheck();
    // Forgets every handled message, on the disk too.
    void ClearHandled();
    // Appended at once and on the disk before the check acts again.
    void KeepKey(const std::string& key);

    // The monitoring run. Begin forgets the health, the certificates refused
    // and the sign-in asked about in the run before.
    void Begin();
    void End();
    [[nodiscard]] bool Monitoring() const { return monitoring_; }
    void AskForCheck() { checkAsked_ = true; }
    [[nodiscard]] bool CheckAsked() const { return checkAsked_; }
    // A check under way ends after the message under examination.
    void RequestStop() { stopRequested_ = true; }
    [[nodiscard]] bool StopRequested() const { return stopRequested_; }
    [[nodiscard]] bool CheckRunning() const { return running_; }

    // Runs one check. Every fault of the network or the server is a failed
    // check, tried again by the next; what it handled before is kept all the
    // same. Only a data file that cannot be written (FileError) or a setting
    // that cannot be used (SettingError) goes on to the caller, after what
    // the check did has been saved: another check would fail the same way.
    // It may run in a thread of its own: while it runs, the other thread asks
    // for a stop or a check and reads CheckRunning, and nothing else.
    [[nodiscard]] CheckReport RunCheck(CheckNeeds& needs);

    // The user's answer to the deletion guard's question about `messages`
    // (a report's `guarded`). Allowed (はい), the next check deletes those
    // that a delete row still matches, however many there are. Kept (いいえ),
    // they are never deleted and never asked about again, also after a
    // restart (KEEPLIST.txt, until ClearHandled). Not while a check runs.
    void AllowGuardedDeletions(const std::vector<PassMessage>& messages);
    void KeepGuardedMessages(const std::vector<PassMessage>& messages);

    // 条件テスト: what a check with the rows of `needs` (added or not) would
    // do with every message of the mailbox, acting on nothing. The folder is
    // opened read-only, nothing is sent, deleted, kept or written, the
    // examined memory, the lists, the login delay and the health stay as they
    // are, and the job log gets one line. A failure is a TrialFailed (the
    // job log's line says it too). It may run in a thread of its own, though
    // not beside a check of this watch: it takes the lists when it starts.
    [[nodiscard]] TrialResult RunTrial(CheckNeeds& needs, const TrialControl& control = {});

    // The countdown to the next check, in seconds.
    [[nodiscard]] std::int32_t SecondsLeft() const { return secondsLeft_; }
    void SetSecondsLeft(std::int32_t seconds) { secondsLeft_ = seconds; }
    // One second passed; true when the next check is due.
    bool CountDown() { return --secondsLeft_ <= 0; }
    // The countdown starts anew after a check: the interval, or longer when
    // the server asked for more time between logins (LOGIN-DELAY).
    void RestartCountdown() { secondsLeft_ = SecondsToNextCheck(); }

    // Between checks of an IMAP mailbox, one connection idles on its folder;
    // `events` come from another thread. Nothing for POP3. A check, the end
    // of monitoring or another start replaces it.
    void StartIdle(CheckNeeds& needs, IdleWatch::Events events);
    void StopIdle() { idle_.reset(); }
    // The idle connection failed: the seconds until the check that tries
    // again, growing from 5 s to 5 minutes while it keeps failing; the
    // first failure of a run is said in the job log.
    [[nodiscard]] std::int32_t IdleFailed(const std::string& reason);
    // The server announced mail: the connection works.
    void IdleNewMail() { idleFailures_ = 0; }

    // The user's answer to a certificate question.
    void Answer(const CertificateQuestion& question, bool yes);

    [[nodiscard]] TokenState& Tokens() { return tokens_; }
    // A sign-in succeeded: a later refusal is asked about again.
    void SignedIn() { signInAsked_ = false; }

    [[nodiscard]] const WatchHealth& Health() const { return health_; }
    // "Failed N times in a row since …" (UTF-8).
    [[nodiscard]] std::string TroubleText() const;

private:
    class Host;
    friend class Host;
    class TrialHost;

    void RunCheckPass(CheckNeeds& needs);
    [[nodiscard]] DeletionGuard Guard() const;
    void NoteHeldBack(const CheckPass& pass);
    [[noreturn]] void TrialFailure(const std::string& what, const std::string& reason);
    [[nodiscard]] MailboxAccess Access(CheckNeeds& needs, bool readOnly);
    void RunCheckAndSave(CheckNeeds& needs);
    void SaveOnTheWayOut();
    void CheckFailed(const std::string& what, const std::exception& error);
    // "POP3" or "IMAP", for the job log's lines.
    [[nodiscard]] std::string ProtocolName() const;
    [[nodiscard]] static bool DeletesAnything(const CheckNeeds& needs);
    void LoginFailed(const std::exception& error);
    void NoteTrouble(const std::string& reason);
    void NoteTokenFailure(const std::exception& error);
    void NoteCertificateRefusal(const mail::CertificateError& error, MailService service);
    void NoteHealth(CheckNeeds& needs);
    void SendHealthMail(CheckNeeds& needs, HealthMailSchedule::Due due, std::time_t failingSince,
                        std::time_t now);
    [[nodiscard]] std::int32_t SecondsToNextCheck();
    [[nodiscard]] std::optional<std::string> AccessToken(CheckNeeds& needs);
    [[nodiscard]] mail::TlsOptions TrustFor(const std::string& host, int port) const;
    [[nodiscard]] mail::SmtpSettings SmtpSettings() const;
    [[nodiscard]] Outbox MakeOutbox(CheckNeeds& needs);
    void Log(const std::string& utf8) { view_.Log(LogLine(utf8)); }
    [[nodiscard]] static std::string LogLine(const std::string& utf8);

    void PrepareDirectory() const { PrepareMailboxDirectory(files_); }

    NamingView view_;
    UnreadFiles& unread_;
    MailboxFiles files_;
    MailSettings mail_;
    ExtraSettings extra_;
    ProfileFile trusted_;
    std::shared_ptr<mail::SystemTrust> systemTrust_ = std::make_shared<mail::SystemTrust>();
    Clock clock_ = [] { return std::time(nullptr); };
    int readTimeoutMs_ = mail::ConnectionOptions{}.readTimeoutMs;

    ::SendList sendList_;
    std::size_t savedKeyCount_ = 0;
    std::vector<std::string> bodyList_;
    DeletionList deletions_;
    CopyList copies_;
    ExaminedMessages examined_;
    KeptList kept_;
    // The keys the user allowed the next check to delete past the guard.
    std::unordered_set<std::string> allowedDeletions_;

    bool monitoring_ = false;
    // Asked for from the window's thread while a check runs in its own.
    std::atomic<bool> stopRequested_ = false;
    std::atomic<bool> checkAsked_ = false;
    std::atomic<bool> running_ = false;
    std::int32_t secondsLeft_ = 0;
    // The least time between logins the server asked for, and the value the
    // job log has told in this run.
    std::optional<long> loginDelay_;
    std::optional<long> loginDelayTold_;
    std::set<std::string> refusedCertificates_;
    bool signInAsked_ = false;
    TokenState tokens_;
    std::unique_ptr<IdleWatch> idle_;
    int idleFailures_ = 0;

    WatchHealth health_;
    // Why the last failed check failed (UTF-8), for the notification and
    // the mail.
    std::string lastTrouble_;
    HealthMailSchedule healthMail_;
    CheckReport report_;
};

}  // namespace core
