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

#include "app/BackgroundCheck.h"
#include "app/MainWindowForm.h"
#include "app/OAuthClient.h"
#include "app/SettingsPage.h"
#include "app/WatchAdapters.h"
#include "core/secrets/SecretVault.h"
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
// conditions and the job log) and the watch of the mailbox, which it shows.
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
    void sgeJokenItiranDrawCell(QPainter& Canvas, int ACol, int ARow, const QRect& Rect,
                                TGridDrawState State);
    void bLogClearClick();

    // Methods.
    void dsp_form();
    void Read_Ini();
    void Save_Ini();
    void main_proc();
    void Delay(std::uint32_t ms);
    // Starts a check of the mailbox in a thread of its own; its report is
    // painted when it is over. Nothing when one runs already.
    void PopStart();
    [[nodiscard]] bool PassRunning() const { return check_ != nullptr; }
    // How the last check went: its report, or what it threw.
    [[nodiscard]] const core::CheckReport& LastReport() const { return lastReport_; }
    [[nodiscard]] std::exception_ptr LastPassError() const { return lastPassError_; }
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

    // The watched mailbox.
    [[nodiscard]] core::Watch& watch() { return watch_; }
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
    // The method the watch's tokens belong to.
    AuthMethod signedInMethod_ = AuthMethod::Password;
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
    [[nodiscard]] std::vector<SecretField> SecretFields();
    void ReadSecrets();
    void SaveSecrets();
    void SaveOAuthSecrets();

    // A certificate question waits until the window is between checks;
    // one question at a time.
    void AskAboutPendingCertificate();
    std::optional<core::CertificateQuestion> pendingCertificate_;
    bool certificateQuestionOpen_ = false;

    // A box naming the working directory when other users can write to it.
    void WarnIfOthersCanWriteHere();

    // What the window remembers of its data files between start and close
    // (VestrelMainIni.cpp).
    DataFileState DataFiles;
    void ReadSettingsFile();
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
    void ShowWaitingAfterPass();
    [[nodiscard]] int IntervalMinutes() const;
    [[nodiscard]] bool CheckStartSettings();
    [[nodiscard]] QWidget* FieldOf(const StartRefusal& refusal) const;
    void StartMonitoring(bool ask);
    [[nodiscard]] MailSettings StorablePageSettings() const;
    // A due check runs from the event loop, once the current handler has
    // returned.
    void QueuePass();
    void RunDuePass();
    // Between checks of an IMAP mailbox: new mail is checked at once.
    void StartIdle();
    void IdleFailed(const std::string& reason);
    // What a check reads of the window, taken as it starts.
    [[nodiscard]] core::CheckInputs PassInputs();
    void PassFinished(const core::CheckReport& report, std::exception_ptr error);
    void PaintReport(const core::CheckReport& report);
    void WaitForNextPass();
    void EndMonitoring();
    void StartWithoutQuestion();
    // The autostart entry (VestrelMainAutostart.cpp).
    void AutostartClicked(bool on);
    // Shows a field's unstorable text in an error box, makes the field's page
    // current and gives it the focus.
    void ShowFieldError(const sjis::UnstorableText& error);
    // Runs a handler; what it throws goes to the default error report.
    void Run(void (TfrmVestrelMain::*handler)());

    // Puts the log view's caret at the start of its last line, so that the
    // first showing of the view scrolls to the newest entries, left edge.
    void ShowNewestLogLines();

    bool firstShow_ = true;
    bool logShown_ = false;

    // Last, so that the controls and the data file state outlive the watch.
    WindowWatchView watchView_{*this};
    core::Watch watch_{watchView_, DataFiles.unread};
    // The check under way, and how the last one went.
    std::unique_ptr<BackgroundCheck> check_;
    core::CheckReport lastReport_;
    std::exception_ptr lastPassError_;
};
