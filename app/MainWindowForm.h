#pragma once

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextBrowser;
class QTimer;
class QWidget;
class TCBEditEx;
class TLogView;
class TPageControl;
class TStringGridEx;

// The main window's controls as its form lays them out: names, kinds,
// captions, places, sizes and tab order. The window inherits them, as a
// window inherits a form drawn in a designer, and gives them behaviour.
class MainWindowForm {
public:
    // Controls directly on the window.
    TPageControl* PageControl1 = nullptr;
    QPushButton* b1 = nullptr;
    QPushButton* b2 = nullptr;
    QPushButton* b3 = nullptr;
    QPushButton* b4 = nullptr;
    QTimer* Timer1 = nullptr;

    // Page "条件指定".
    QWidget* TabSheet1 = nullptr;
    TCBEditEx* eKeyword = nullptr;
    QCheckBox* chk1 = nullptr;
    QCheckBox* chk2 = nullptr;
    QCheckBox* chk3 = nullptr;
    QRadioButton* rdo1 = nullptr;
    QRadioButton* rdo2 = nullptr;
    QRadioButton* rdo3 = nullptr;
    QPushButton* bJokenAdd = nullptr;
    QLabel* lblJokenMailbox = nullptr;
    QComboBox* cboJokenMailbox = nullptr;
    QLabel* lblStat = nullptr;
    QLabel* lblAto = nullptr;
    QLabel* lblCountDown = nullptr;
    QLabel* lblByo = nullptr;
    TPageControl* PageControl2 = nullptr;

    // Sub-page "条件一覧".
    QWidget* TabSheet3 = nullptr;
    TStringGridEx* sgeJokenItiran = nullptr;
    QPushButton* bJokenDel = nullptr;
    QPushButton* bJokenTest = nullptr;
    QLabel* lblMsg = nullptr;

    // Sub-page "処理ログ".
    QWidget* TabSheet4 = nullptr;
    TLogView* reLog = nullptr;
    QPushButton* bLogClear = nullptr;

    // Page "メール設定".
    QWidget* TabSheet2 = nullptr;
    // Above the mail settings page, beside the tabs: the mailbox the page
    // shows, its name, and adding and removing mailboxes.
    QWidget* MailboxBar = nullptr;
    QComboBox* cboMailbox = nullptr;
    QLabel* lblMailboxName = nullptr;
    TCBEditEx* eMailboxName = nullptr;
    QPushButton* bMailboxAdd = nullptr;
    QPushButton* bMailboxDel = nullptr;
    TCBEditEx* eSMTP = nullptr;
    TCBEditEx* ePOP3 = nullptr;
    TCBEditEx* eID = nullptr;
    TCBEditEx* ePassWord = nullptr;
    TCBEditEx* eName = nullptr;
    TCBEditEx* eMail = nullptr;
    // POP3 or IMAP (items in the order of MailProtocol), and the IMAP folder.
    QComboBox* cboProtocol = nullptr;
    TCBEditEx* eFolder = nullptr;
    // Fills in a provider's IMAP mailbox when chosen (the items after the
    // first, in the order of MailProviders()).
    QComboBox* cboProvider = nullptr;
    QCheckBox* chkPBS = nullptr;
    TCBEditEx* eSend1 = nullptr;
    TCBEditEx* eSend2 = nullptr;
    TCBEditEx* eSend3 = nullptr;
    TCBEditEx* eSend4 = nullptr;
    TCBEditEx* eSend5 = nullptr;
    QComboBox* cboInterval = nullptr;
    // Writes or removes the desktop's autostart entry when clicked.
    QCheckBox* chkAutostart = nullptr;
    // What a notify condition does: mail, desktop notification, or both
    // (items in the order of NotifyBy).
    QComboBox* cboNotifyBy = nullptr;
    // Closing the window while monitoring hides it to the tray.
    QCheckBox* chkCloseToTray = nullptr;
    // A mail to the first destination when trouble lasts an hour, and when
    // it is over.
    QCheckBox* chkHealthMail = nullptr;
    // How the servers are reached, below the server group.
    QComboBox* cboPop3Security = nullptr;
    TCBEditEx* ePop3Port = nullptr;
    QCheckBox* chkApop = nullptr;
    QComboBox* cboSmtpSecurity = nullptr;
    TCBEditEx* eSmtpPort = nullptr;
    QCheckBox* chkSmtpAuth = nullptr;
    QCheckBox* chkSmtpAuthSame = nullptr;
    TCBEditEx* eSmtpID = nullptr;
    TCBEditEx* eSmtpPassWord = nullptr;
    // How the login is made (items in the order of AuthMethod), the OAuth2
    // client's settings and the sign-in, in the POP3 connection group.
    QComboBox* cboAuthMethod = nullptr;
    QPushButton* bOAuthSettings = nullptr;
    QPushButton* bSignIn = nullptr;
    QLabel* lblSignedIn = nullptr;
    // Passwords and tokens in the desktop's keyring, and which store is in
    // use.
    QCheckBox* chkKeyring = nullptr;
    QLabel* lblSecretStore = nullptr;

    // The information page, and the groups and captions the window changes.
    QTextBrowser* webInfo = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QLabel* Label23 = nullptr;
    QLabel* Label24 = nullptr;

    // eSend1 ... eSend5, in order.
    [[nodiscard]] std::array<TCBEditEx*, 5> DestinationFields() const;

protected:
    MainWindowForm() = default;
    ~MainWindowForm() = default;
    // Makes every control, in the window's tab order.
    void SetUpForm(QWidget* window);

private:
    void BuildButtons(QWidget* window);
    void BuildConditionPage();
    void BuildConditionList();
    void BuildLogPage();
    void BuildMailPage();
    void BuildMailboxBar(QWidget* window);
    void BuildConnectionGroups();
    void BuildAutostartBox();
    void BuildNotifyByChoice();
    void BuildHealthMailBox();
    void BuildAuthControls();
    void BuildKeyringBox();
};
