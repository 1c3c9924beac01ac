#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/BackgroundTrial.h"
#include "app/MainWindowForm.h"
#include "app/OAuthClient.h"
#include "app/SettingsPage.h"
#include "app/WatchedMailbox.h"
#include "core/secrets/SecretVault.h"
#include "core/settings/ConditionFile.h"
#include "core/settings/DataFiles.h"
#include "core/settings/ExtraSettings.h"
#include "core/settings/MailSettings.h"
#include "core/settings/StartChecks.h"
#include "core/watch/Watch.h"
#include "platform/StringGrid.h"

class OAuthSignIn;
class QLineEdit;
class QPainter;
class TrayIcon;
namespace sjis {
class UnstorableText;
}

// The main window: its controls (whose values are the settings, the
// conditions and the job log) and the watches of the mailboxes, which it
// shows.
// Handlers and methods keep the names of the original design; each is short
// and leaves the real work to modules that know nothing of widgets.
//
// Every value the window keeps is a Shift_JIS (CP932) byte string; the
// controls hold Unicode. TextOf/SetTextOf convert at that boundary.
class TfrmVestrelMain : public QWidget, public MainWindowForm {
public:
    explicit TfrmVestrelMain(QWidget* parent = nullptr);
    ~TfrmVestrelMain() override;
    TfrmVestrelMain(const TfrmVestrelMain&) = delete;
    TfrmVestrelMain& operator=(const TfrmVestrelMain&) = delete;

    // Event handlers.
    void FormCreate();
    void FormClose();
    [[nodiscard]] bool FormCloseQuery() const;
    void FormDestroy();
    void FormKeyDown(int key);
    void b1Click();
    // The start option: F1's checks without the question, then monitoring.
    void StartAtOnce();
    void b2Click();
    void b3Click();
    void b4Click();
    void Timer1Timer();
    void bJokenAddClick();
    void bJokenDelClick();
    // 条件テスト: what the conditions, with the one in the editor when it is
    // filled in, would do with the shown mailbox's messages, acting on
    // nothing; while monitoring is stopped.
    void bJokenTestClick();
    [[nodiscard]] bool TrialRunning() const { return trial_ != nullptr; }
    void sgeJokenItiranDrawCell(QPainter& Canvas, int ACol, int ARow, const QRect& Rect,
                                TGridDrawState State);
    void bLogClearClick();

    // Methods.
    void dsp_form();
    void Read_Ini();
    void Save_Ini();
    void main_proc();
    void Delay(std::uint32_t ms);
    // Starts a check of every mailbox, each in a thread of its own; a report
    // is painted when its check is over. A mailbox whose check runs already
    // is left to it.
    void PopStart();
    void PopStart(WatchedMailbox& mailbox);
    // A check of some mailbox is under way.
    [[nodiscard]] bool PassRunning() const;
    // How the last check of the first mailbox went: its report, or what it
    // threw.
    [[nodiscard]] const core::CheckReport& LastReport() const { return First().lastReport; }
    [[nodiscard]] std::exception_ptr LastPassError() const { return First().lastError; }
    // The watch takes the settings page as monitoring starts. Throws
    // sjis::UnstorableText for a field CP932 cannot hold.
    void ApplySettingsPage();
    void MakeLog(const std::string& text);
    [[nodiscard]] std::string Encode(const std::string& text);
    [[nodiscard]] std::string Decode(const std::string& data);

    // The text of an edit box as CP932 bytes. Throws sjis::UnstorableText,
    // naming the box by its label, when it holds a character CP932 lacks.
    [[nodiscard]] std::string TextOf(const QLineEdit* field) const;
    // Puts CP932 bytes into an edit box.
    static void SetTextOf(QLineEdit* field, std::string_view cp932);

    // The watched mailboxes, the first always there; the settings page shows
    // one of them.
    [[nodiscard]] std::size_t MailboxCount() const { return mailboxes_.size(); }
    [[nodiscard]] WatchedMailbox& Mailbox(std::size_t index) { return *mailboxes_.at(index); }
    [[nodiscard]] core::Watch& watch() { return mailboxes_.front()->watch; }
    [[nodiscard]] std::size_t ShownMailbox() const { return shown_; }
    // The page takes another mailbox's settings, after giving the shown
    // one's back.
    void ShowMailbox(std::size_t index);
    // The mailbox buttons: a new mailbox, shown at once; the shown one's name;
    // the shown one removed with its files and secrets, after a question.
    void bMailboxAddClick();
    void bMailboxRenameClick();
    void bMailboxDelClick();
    // The next check is due now (as when the countdown runs out).
    void AskForPass();
    // As the stop question answered Yes: a check under way ends after the
    // message under examination and monitoring stops after it; between
    // checks it stops at once.
    void Stop();
    // Writes what a check added to the job log and the lists at once, so
    // that a crash after the check loses nothing that was handled.
    void SaveAfterPass();

    // The rows of the condition list in use.
    int JokenCount = 0;

    // Settings beyond the mail settings page (password key, publisher).
    ExtraSettings Extra;

    // Called once the window has closed for good (not when it hides to the
    // tray); the program ends then.
    std::function<void()> closed;
    // How the sign-in opens the provider's page; the desktop's browser
    // unless set (a test plays the browser).
    std::function<void(const QUrl&)> openBrowser;
    // The OAuth2 client: the id and secret; the endpoints of a custom
    // provider.
    OAuthClient oauthClient;
    // Closing to the tray as on a desktop that shows the tray icon.
    bool trayAssumed = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowWatchView;

    [[nodiscard]] const WatchedMailbox& First() const { return *mailboxes_.front(); }
    [[nodiscard]] WatchedMailbox& First() { return *mailboxes_.front(); }
    [[nodiscard]] WatchedMailbox& Shown() { return *mailboxes_.at(shown_); }
    [[nodiscard]] WatchedMailbox* FindMailbox(int id);
    // Several mailboxes are told apart by name; one alone is not named.
    void NameTheWatches();
    // The shown mailbox's settings from the page, and back.
    void TakePage();
    void ShowPage();
    void AddWatchedMailbox(MailboxEntry entry);
    void ConnectMailboxBar();
    void ShowMailboxList();
    void ForgetSecretsOf(WatchedMailbox& gone);
    // The condition editor's choice of mailbox, with the names of the
    // mailboxes; shown when there are several.
    void ShowMailboxChoices();
    // The condition rows of the grid as the file holds them, and back.
    [[nodiscard]] std::vector<ConditionCells> ConditionRows() const;
    void ShowConditionRows(const std::vector<ConditionCells>& rows);
    [[nodiscard]] std::vector<MailboxEntry> MailboxEntries() const;

    // Shows the watch's health: the status line's colour and the tray lamp.
    void ShowHealth();

    // The tray icon and its menu (VestrelMainTray.cpp).
    TrayIcon* tray_ = nullptr;
    bool toldHiddenInTray_ = false;
    void BuildTray();
    void UpdateTray();
    void ShowFromTray();
    void StartFromTray();
    void StopFromTray();
    void QuitFromTray();
    void CheckNow();
    // Hides the window when closing it should leave monitoring running in
    // the tray; false when the window stays.
    [[nodiscard]] bool HideToTray();
    // After a wake-up or the network's return, the next pass comes within
    // a few seconds.
    void LookSoon();

    // The connection controls and what connections are made with
    // (VestrelMainConnection.cpp).
    void EnableSmtpLogin();
    void EnableReceiving();
    void ProviderChosen(int index);
    // OAuth2 (VestrelMainOAuth.cpp).
    std::unique_ptr<OAuthSignIn> signIn_;
    void ShowAuthSettings(const MailSettings& settings);
    void TakeAuthSettings(MailSettings& settings) const;
    [[nodiscard]] AuthMethod CurrentAuthMethod() const;
    void AuthMethodChosen();
    void KeepSignInOfThisMethodOnly();
    [[nodiscard]] OAuthClient CurrentOAuthClient() const;
    void OAuthSettingsClicked();
    void SignInClicked();
    void ShowSignIn();
    // Why the token endpoint may not be sent the tokens, or empty.
    [[nodiscard]] std::string TokenEndpointProblem() const;
    // The provider refused the sign-in: the user is asked, once, to sign in
    // again.
    void AskToSignInAgain(const std::string& reason);

    // Where secrets are kept (VestrelMainSecrets.cpp): each secret's slot in
    // the vault, and the field or token it is shown in.
    struct SecretField {
        core::SecretSlot slot;
        std::function<std::string()> current;
        std::function<void(const std::string&)> apply;
    };
    std::unique_ptr<core::SecretVault> secretVault_;
    void ShowSecretStore();
    void NoteSecret(const core::SecretNote& note);
    [[nodiscard]] std::vector<SecretField> SecretFields(WatchedMailbox& mailbox);
    void ReadSecrets();
    void SaveSecrets();
    void SaveOAuthSecrets(WatchedMailbox& mailbox);

    // A certificate question waits until the window is between checks;
    // one question at a time.
    void AskAboutPendingCertificate();
    struct PendingCertificate {
        int mailboxId = kFirstMailboxId;
        core::CertificateQuestion question;
    };
    std::optional<PendingCertificate> pendingCertificate_;
    bool certificateQuestionOpen_ = false;

    // A box naming the working directory when other users can write to it.
    void WarnIfOthersCanWriteHere();

    // What the window remembers of its data files between start and close
    // (VestrelMainIni.cpp).
    DataFileState DataFiles;
    void ReadSettingsFile();
    // The mailboxes as read, the page showing the first.
    void UseMailboxes(std::vector<MailboxEntry> entries, const core::ProfileFile& profile);
    void ReadJobLogFile();
    void ReadConditionFile();
    void SaveSettingsFile();
    void SaveJobLogFile();
    void SaveConditionFile();
    // Shift_JIS bytes to a control's text and back, keeping bytes that the
    // control's Unicode text would not give back.
    void ShowText(QLineEdit* field, const std::string& bytes);
    [[nodiscard]] settings_page::ShowText ShownTextInto();
    [[nodiscard]] QString ShownText(const std::string& bytes);
    [[nodiscard]] std::string StoredText(const QLineEdit* field) const;
    [[nodiscard]] std::string StoredCell(const QString& cell) const;

    // The settings page as a settings record: `text` reads each field.
    [[nodiscard]] MailSettings PageSettings(
        const std::function<std::string(const QLineEdit*)>& text) const;
    void SaveLogIfChanged();

    // What the controls do (VestrelMainHandlers.cpp and each part's file).
    void ConnectHandlers();
    void ConnectConnectionGroups();
    void ConnectAutostartBox();
    void OpenSecretVault();
    void ConnectAuthControls();
    // Columns, captions, fonts and colours of the condition grid, and its
    // draw-cell handler (VestrelMainJoken.cpp).
    void SetUpConditionGrid();

    // Monitoring states (VestrelMainCycle.cpp).
    void ShowStatus(const QString& text, const QColor& colour);
    void ShowCountdown(bool shown);
    void ShowStoppedState();
    void ShowProcessingState();
    void ShowWaitingAfterPass(const WatchedMailbox& mailbox);
    [[nodiscard]] int IntervalMinutes() const;
    [[nodiscard]] bool CheckStartSettings();
    [[nodiscard]] bool CheckStartSettingsOfShown();
    [[nodiscard]] QWidget* FieldOf(const StartRefusal& refusal) const;
    void StartMonitoring(bool ask);
    [[nodiscard]] MailSettings StorablePageSettings() const;
    // A due check runs from the event loop, once the current handler has
    // returned.
    void QueuePass(WatchedMailbox& mailbox);
    void RunDuePass(int mailboxId);
    // Between checks of an IMAP mailbox: new mail is checked at once.
    void StartIdle(WatchedMailbox& mailbox);
    void IdleFailed(int mailboxId, const std::string& reason);
    void IdleNewMail(int mailboxId);
    void CheckNow(WatchedMailbox& mailbox);
    // What a check of `mailbox` reads of the window, taken as it starts: the
    // condition rows that apply to it.
    [[nodiscard]] core::CheckInputs PassInputs(const WatchedMailbox& mailbox);
    void PassFinished(WatchedMailbox& mailbox, const core::CheckReport& report,
                      std::exception_ptr error);
    void PaintReport(WatchedMailbox& mailbox, const core::CheckReport& report);
    // The 条件テスト's rows: those of the list that apply to the mailbox,
    // and the editor's condition when it is complete.
    [[nodiscard]] core::CheckInputs TrialInputs(const WatchedMailbox& mailbox);
    [[nodiscard]] std::optional<ConditionCells> EditorCondition() const;
    // The action name the editor's radio buttons choose (Shift_JIS).
    [[nodiscard]] std::string_view EditorAction() const;
    void TrialFinished(const core::TrialResult& result, std::exception_ptr error);
    // The deletion guard held messages back: the user is asked, between
    // checks, whether they go; the answer is given to the watch once its
    // check is over.
    struct GuardQuestion {
        int mailboxId = kFirstMailboxId;
        std::vector<PassMessage> messages;
        std::optional<bool> answer;
    };
    std::optional<GuardQuestion> guardQuestion_;
    bool guardQuestionOpen_ = false;
    void AskAboutGuardedDeletions();
    void ApplyGuardAnswer();
    void WaitForNextPass(WatchedMailbox& mailbox);
    // The countdown shows the next check of any mailbox, and runs while one
    // waits.
    void ShowNextCheck();
    void EndMonitoring(WatchedMailbox& mailbox);
    void EndMonitoring();
    void StartWithoutQuestion();
    // The autostart entry (VestrelMainAutostart.cpp).
    void AutostartClicked(bool on);
    // Shows a field's unstorable text in an error box, makes the field's page
    // current and gives it the focus.
    void ShowFieldError(const sjis::UnstorableText& error);
    // Runs a handler; what it throws goes to the default error report.
    void Run(void (TfrmVestrelMain::*handler)());
    void Run(const std::function<void()>& action);

    // Puts the log view's caret at the start of its last line, so that the
    // first showing of the view scrolls to the newest entries, left edge.
    void ShowNewestLogLines();

    bool firstShow_ = true;
    bool logShown_ = false;

    // Last, so that the controls and the data file state outlive the
    // watches.
    std::vector<std::unique_ptr<WatchedMailbox>> mailboxes_;
    std::size_t shown_ = 0;
    // The 条件テスト under way (VestrelMainTrial.cpp), before the watches go.
    std::unique_ptr<BackgroundTrial> trial_;
};
