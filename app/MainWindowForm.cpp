/*
 * Builds the main window's controls in code, at fixed pixel positions: a fixed-size window with an
 * outer tab control holding a condition page and a mail settings page, a mailbox bar and a row of
 * buttons. SetUpForm is the entry point. It calls the Build methods in an order where each finds
 * the parents and controls it uses. Each control is stored in a public field for the deriving
 * window to wire up; no signal is connected here.
 */
#include "app/MainWindowForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>

#include "app/ConnectionFields.h"
#include "app/ControlPlacement.h"
#include "app/WindowIcon.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/pass/ConditionLayout.h"
#include "core/settings/IntervalItems.h"
#include "core/settings/MailProviders.h"
#include "platform/Fonts.h"
#include "platform/LogView.h"
#include "platform/PageControl.h"
#include "platform/SjisText.h"

namespace {

using connection_fields::FillUsualPorts;
using connection_fields::FillUsualReceivingPorts;
using connection_fields::PortField;
using connection_fields::SecurityChoice;
using placement::Caption;
using placement::ChainTabOrder;
using placement::Edit;
using placement::FillWith;
using placement::MakeButton;
using placement::Place;
using placement::SetTextColour;

// Client size in pixels. The outer tab control starts at x 4 and spans 616, so it ends at 620. Its
// bottom is at 3 + 541 = 544, just above the button row at y 547.
constexpr int kClientWidth = 624;
constexpr int kClientHeight = 573;
// Both tab controls use this width. With two outer tabs starting near x 4, the tabs end near 204,
// left of the mailbox bar at x 214.
constexpr int kTabWidth = 100;

}  // namespace

void MainWindowForm::SetUpForm(QWidget* window) {
    window->setObjectName(QStringLiteral("frmVestrelMain"));
    window->setWindowTitle(QStringLiteral("オルベリン"));
    window->setWindowIcon(MakeWindowIcon());
    // Only the title, system menu, minimize and close buttons are asked for. With
    // CustomizeWindowHint set, no maximize button appears, which matches the fixed size.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(kClientWidth, kClientHeight);
    window->setFont(fonts::Make(fonts::kPGothic));

    PageControl1 = Place<TPageControl>(window, "PageControl1", 4, 3, 616, 541);
    PageControl1->setTabWidth(kTabWidth);
    // The pages must exist before the Build methods run, since those place their controls on
    // TabSheet1 and TabSheet2.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("条件指定"));
    PageControl1->addTab(TabSheet2, QStringLiteral("メール設定"));

    BuildConditionPage();
    // BuildMailPage must come after BuildConditionPage only for the pages' own order. Inside
    // BuildMailPage, the connection groups use cboProtocol and cboInterval, which are made earlier
    // in that method.
    BuildMailPage();
    BuildMailboxBar(window);
    BuildButtons(window);

    // Parented to the window, so it is deleted with it. It is set to tick once a second but is not
    // started here.
    Timer1 = new QTimer(window);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    // Sits in the mail page's x 352 column, 25 pixels above chkHealthMail at y 201 and chkKeyring
    // at y 226. It is just below the destination group, which ends at 17 + 146 = 163.
    chkCloseToTray =
        MakeButton<QCheckBox>(TabSheet2, "chkCloseToTray",
                              QStringLiteral("監視中は閉じるとトレイに隠す"), 352, 176, 237, 17);
}

void MainWindowForm::BuildButtons(QWidget* window) {
    b1 = MakeButton<QPushButton>(window, "b1", QStringLiteral("開始[F-1]"), 15, 547, 89, 20);
    b2 = MakeButton<QPushButton>(window, "b2", QStringLiteral("初期化[F-4]"), 146, 547, 89, 20);
    b3 = MakeButton<QPushButton>(window, "b3", QStringLiteral("停止[F-6]"), 273, 547, 89, 20);
    b4 = MakeButton<QPushButton>(window, "b4", QStringLiteral("終了[F-12]"), 520, 547, 89, 20);
    for (QPushButton* button : {b1, b2, b3, b4}) {
        // With autoDefault off, focusing one of these buttons does not make it the default button
        // that Enter presses.
        button->setAutoDefault(false);
    }
    ChainTabOrder({b1, b2, b3, b4});
}

void MainWindowForm::BuildConditionPage() {
    QWidget* page = TabSheet1;
    auto* GroupBox3 = Place<QGroupBox>(page, "GroupBox3", 2, 7, 383, 123);
    GroupBox3->setTitle(QStringLiteral("条件作成"));
    auto* Label4 = Caption(GroupBox3, "Label4", QStringLiteral("対象キーワード"), 12, 20);
    eKeyword = Edit(GroupBox3, "eKeyword", Label4->text(), 99, 15, 270, imDontCare);
    Caption(GroupBox3, "Label5", QStringLiteral("チェック対象"), 28, 46);
    chk1 = MakeButton<QCheckBox>(GroupBox3, "chk1", QStringLiteral("件名"), 99, 44, 46, 17);
    chk2 = MakeButton<QCheckBox>(GroupBox3, "chk2", QStringLiteral("差出人"), 157, 44, 53, 17);
    chk3 = MakeButton<QCheckBox>(GroupBox3, "chk3", QStringLiteral("本文"), 215, 44, 52, 17);
    Caption(GroupBox3, "Label8", QStringLiteral("処理"), 67, 72);
    // The captions are the action names the list shows and the pass reads.
    const auto action = [](std::string_view name) { return sjis::ToUnicode(name); };
    // The three radio buttons share GroupBox3 as their parent, so Qt makes them mutually
    // exclusive. rdo1 is checked below so that one action is chosen from the start.
    rdo1 = MakeButton<QRadioButton>(GroupBox3, "rdo1", action(condition_text::kNotify), 99, 69, 49,
                                    17);
    rdo2 = MakeButton<QRadioButton>(GroupBox3, "rdo2", action(condition_text::kForward), 158, 68,
                                    49, 17);
    rdo3 = MakeButton<QRadioButton>(GroupBox3, "rdo3", action(condition_text::kDelete), 214, 68, 49,
                                    17);
    rdo1->setChecked(true);
    bJokenAdd = MakeButton<QPushButton>(GroupBox3, "bJokenAdd", QStringLiteral("条件追加　↓"), 278,
                                        96, 89, 20);
    bJokenAdd->setAutoDefault(false);
    // With several mailboxes: the one mailbox a new row is for, or all.
    lblJokenMailbox = Caption(GroupBox3, "Label30", QStringLiteral("メールボックス"), 12, 99);
    cboJokenMailbox = Place<QComboBox>(GroupBox3, "cboJokenMailbox", 99, 95, 150, 20);
    cboJokenMailbox->setAccessibleName(QStringLiteral("条件のメールボックス"));
    // Both start hidden. Qt skips hidden widgets when Tab moves, so the chain below works whether
    // or not they are shown.
    lblJokenMailbox->hide();
    cboJokenMailbox->hide();
    ChainTabOrder({eKeyword, chk1, chk2, chk3, rdo1, rdo2, rdo3, cboJokenMailbox, bJokenAdd});

    // The box at x 391, 71 wide, and the wider label at x 378, 97 wide, share the centre x 426.5.
    // So centred status text sits in the middle of the box even when it is wider than the box.
    auto* Bevel1 = Place<QFrame>(page, "Bevel1", 391, 12, 71, 27);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    lblStat = Place<QLabel>(page, "lblStat", 378, 13, 97, 25);
    lblStat->setAlignment(Qt::AlignCenter);
    // Bold is derived from the label's inherited font, which keeps the window font set in
    // SetUpForm.
    QFont bold = lblStat->font();
    bold.setBold(true);
    lblStat->setFont(bold);

    // The caption, the right-aligned count spanning x 484 to 533 and the unit caption at x 541
    // read as one line at y 118.
    lblAto = Caption(page, "lblAto", QStringLiteral("処理開始まであと"), 393, 118);
    lblCountDown = Place<QLabel>(page, "lblCountDown", 484, 118, 49, 12);
    lblCountDown->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblCountDown->setFont(fonts::Make(fonts::kGothic));
    lblByo = Caption(page, "lblByo", QStringLiteral("秒"), 541, 118);

    auto* Panel1 = Place<QFrame>(page, "Panel1", 0, 135, 605, 290);
    PageControl2 = new TPageControl(Panel1);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->setTabWidth(kTabWidth);
    PageControl2->setButtonStyle(true);
    FillWith(Panel1, PageControl2);
    // PageControl2 must exist before these two calls, since both add their tabs to it. The list
    // tab is added first.
    BuildConditionList();
    BuildLogPage();

    auto* Panel2 = Place<QFrame>(page, "Panel2", 305, 429, 300, 80);
    Panel2->setFrameStyle(QFrame::NoFrame);
    webInfo = new QTextBrowser(Panel2);
    webInfo->setObjectName(QStringLiteral("webInfo"));
    // Links in the information text open outside the program instead of replacing the shown page.
    webInfo->setOpenExternalLinks(true);
    FillWith(Panel2, webInfo);

    Caption(page, "Label9", QStringLiteral("オルベリン Ver. 1.0"), 8, 497);
}

void MainWindowForm::BuildConditionList() {
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl2->addTab(TabSheet3, QStringLiteral("条件一覧"));

    // The grid spans 2 + 591 = 593 of the sub-page's width. The buttons sit below it at y 211 and
    // the message bar at y 236.
    sgeJokenItiran = Place<TStringGridEx>(TabSheet3, "sgeJokenItiran", 2, 4, 591, 199);
    bJokenDel =
        MakeButton<QPushButton>(TabSheet3, "bJokenDel", QStringLiteral("条件削除"), 3, 211, 81, 21);
    bJokenDel->setAutoDefault(false);
    // What the conditions would do, acting on nothing.
    bJokenTest = MakeButton<QPushButton>(TabSheet3, "bJokenTest", QStringLiteral("条件テスト[F-5]"),
                                         90, 211, 111, 21);
    bJokenTest->setAutoDefault(false);

    auto* Panel3 = Place<QFrame>(TabSheet3, "Panel3", 3, 236, 590, 19);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without auto-fill, the palette's white window colour would not be painted behind the label.
    Panel3->setAutoFillBackground(true);
    QPalette white = Panel3->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel3->setPalette(white);
    lblMsg = new QLabel(Panel3);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Plain text, so a message containing < or & is shown exactly as written instead of being read
    // as markup.
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setFont(fonts::Make(fonts::kPGothic));
    SetTextColour(lblMsg, QColor(0x00, 0x80, 0x00));
    // The layout, with 1-pixel margins, keeps the label inside the sunken frame and resizes it
    // with the panel.
    auto* fill = new QVBoxLayout(Panel3);
    fill->setContentsMargins(1, 1, 1, 1);
    fill->addWidget(lblMsg);
}

void MainWindowForm::BuildLogPage() {
    TabSheet4 = new QWidget;
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    PageControl2->addTab(TabSheet4, QStringLiteral("処理ログ"));

    reLog = Place<TLogView>(TabSheet4, "reLog", 0, 4, 595, 200);
    reLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Click focus only: Tab never lands in the log, but a click still lets the user select text.
    reLog->setFocusPolicy(Qt::ClickFocus);
    reLog->setFont(fonts::Make(fonts::kGothic));
    QPalette palette = reLog->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, QColor(0x00, 0xFF, 0x00));
    // The selection stays visible when the box loses the focus.
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    reLog->setPalette(palette);

    // Same position and size as bJokenDel on the list sub-page, so the button stays in place when
    // the user switches sub-pages.
    bLogClear = MakeButton<QPushButton>(TabSheet4, "bLogClear", QStringLiteral("ログクリア"), 3,
                                        211, 81, 21);
    bLogClear->setAutoDefault(false);
}

void MainWindowForm::BuildMailPage() {
    QWidget* page = TabSheet2;
    auto* GroupBox1 = Place<QGroupBox>(page, "GroupBox1", 17, 17, 320, 240);
    GroupBox1->setTitle(QStringLiteral("ｻｰﾊﾞｰ設定"));
    auto* Label11 = Caption(GroupBox1, "Label11", QStringLiteral("SMTPｻｰﾊﾞｰ名"), 23, 25);
    eSMTP = Edit(GroupBox1, "eSMTP", Label11->text(), 105, 22, 184, imDisable);
    auto* Label1 = Caption(GroupBox1, "Label1", QStringLiteral("POP3ｻｰﾊﾞｰ名"), 25, 54);
    ePOP3 = Edit(GroupBox1, "ePOP3", Label1->text(), 105, 51, 184, imDisable);
    auto* Label2 = Caption(GroupBox1, "Label2", QStringLiteral("POP3ユーザーID"), 13, 84);
    eID = Edit(GroupBox1, "eID", Label2->text(), 105, 81, 144, imDisable);
    auto* Label3 = Caption(GroupBox1, "Label3", QStringLiteral("POP3パスワード"), 18, 114);
    ePassWord = Edit(GroupBox1, "ePassWord", Label3->text(), 105, 111, 144, imDisable);
    // The style sheet value is a Unicode code point; 42 is the asterisk, which is shown for each
    // hidden character instead of the style's default mark.
    ePassWord->setEchoMode(QLineEdit::Password);
    ePassWord->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    auto* Label13 = Caption(GroupBox1, "Label13", QStringLiteral("名前"), 76, 144);
    eName = Edit(GroupBox1, "eName", Label13->text(), 105, 140, 187, imDontCare);
    auto* Label12 = Caption(GroupBox1, "Label12", QStringLiteral("メールアドレス"), 27, 174);
    eMail = Edit(GroupBox1, "eMail", Label12->text(), 105, 170, 186, imDisable);
    chkPBS = MakeButton<QCheckBox>(GroupBox1, "chkPBS", QStringLiteral("POP before SMTPで認証"),
                                   106, 208, 161, 17);
    // Hidden at once. At x 106, y 208 it would lie over the protocol row at y 206, and as a hidden
    // widget it is also skipped by Tab.
    chkPBS->hide();
    Caption(GroupBox1, "Label27", QStringLiteral("受信方式"), 47, 210);
    cboProtocol = Place<QComboBox>(GroupBox1, "cboProtocol", 105, 206, 58, 20);
    // Reordering or adding items here must keep each index matching its MailProtocol value.
    cboProtocol->addItems({QStringLiteral("POP3"), QStringLiteral("IMAP")});
    cboProtocol->setAccessibleName(QStringLiteral("受信方式"));
    Caption(GroupBox1, "Label28", QStringLiteral("フォルダ"), 167, 210);
    eFolder = Edit(GroupBox1, "eFolder", QStringLiteral("IMAPのフォルダ"), 208, 206, 52, imDisable);
    // The placeholder shows only while the field is empty. The field's text stays empty; the
    // placeholder is not returned as a value.
    eFolder->setPlaceholderText(QStringLiteral("INBOX"));
    cboProvider = Place<QComboBox>(GroupBox1, "cboProvider", 264, 206, 50, 20);
    // Index 0 is the prompt, so provider i of MailProviders() sits at combo index i + 1.
    cboProvider->addItem(QStringLiteral("設定例"));
    for (const MailProvider& provider : MailProviders()) {
        cboProvider->addItem(
            QString::fromUtf8(provider.name.data(), qsizetype(provider.name.size())));
    }
    cboProvider->setAccessibleName(QStringLiteral("プロバイダの設定例"));
    ChainTabOrder(
        {eSMTP, ePOP3, eID, ePassWord, eName, eMail, chkPBS, cboProtocol, eFolder, cboProvider});

    auto* GroupBox2 = Place<QGroupBox>(page, "GroupBox2", 348, 17, 241, 146);
    GroupBox2->setTitle(QStringLiteral("通知/転送先アドレス"));
    // Pointers to the fields let the loop write each new edit into its named member.
    TCBEditEx** boxes[] = {&eSend1, &eSend2, &eSend3, &eSend4, &eSend5};
    const int labelTops[] = {25, 48, 72, 96, 120};
    const int boxTops[] = {20, 44, 68, 92, 116};
    // For i = 2 this gives caption Label16 with text 3 at y 72, and edit eSend3 at y 68, whose
    // passed text is the group title, a space and 3.
    for (int i = 0; i < 5; ++i) {
        const QString number = QString::number(i + 1);
        const QByteArray labelName = "Label" + QByteArray::number(14 + i);
        const QByteArray boxName = "eSend" + QByteArray::number(i + 1);
        Caption(GroupBox2, labelName.constData(), number, 23, labelTops[i]);
        *boxes[i] =
            Edit(GroupBox2, boxName.constData(), GroupBox2->title() + QLatin1Char(' ') + number, 34,
                 boxTops[i], 186, imDisable);
    }
    ChainTabOrder({eSend1, eSend2, eSend3, eSend4, eSend5});

    Caption(page, "Label6", QStringLiteral("チェックタイミング"), 21, 289);
    cboInterval = Place<QComboBox>(page, "cboInterval", 112, 285, 57, 20);
    // Items keep the order of kIntervalItems, so a combo index maps straight to that array.
    for (const std::string_view item : kIntervalItems) {
        cboInterval->addItem(QString::fromLatin1(item.data(), qsizetype(item.size())));
    }
    Caption(page, "Label7", QStringLiteral("分毎"), 172, 290);
    // The groups are built here, after cboProtocol and cboInterval, which they reference. They
    // must also come before BuildAuthControls, which adds its rows to GroupBox4.
    BuildConnectionGroups();
    BuildAutostartBox();
    BuildNotifyByChoice();
    BuildHealthMailBox();
    BuildAuthControls();
    BuildKeyringBox();
}

void MainWindowForm::BuildMailboxBar(QWidget* window) {
    // Parented to the window rather than a page, so it can sit in the strip right of the outer
    // tabs. Starting at x 214, its 406 pixels end at 620, level with the tab control's right edge.
    MailboxBar = Place<QWidget>(window, "MailboxBar", 214, 2, 406, 24);
    cboMailbox = Place<QComboBox>(MailboxBar, "cboMailbox", 0, 2, 130, 20);
    cboMailbox->setAccessibleName(QStringLiteral("メールボックス"));
    lblMailboxName = Caption(MailboxBar, "Label29", QStringLiteral("名前"), 140, 6);
    eMailboxName = Edit(MailboxBar, "eMailboxName", QStringLiteral("メールボックスの名前"), 168, 2,
                        120, imDontCare);
    bMailboxAdd =
        MakeButton<QPushButton>(MailboxBar, "bMailboxAdd", QStringLiteral("追加"), 296, 1, 52, 22);
    bMailboxDel =
        MakeButton<QPushButton>(MailboxBar, "bMailboxDel", QStringLiteral("削除"), 352, 1, 52, 22);
    for (QPushButton* button : {bMailboxAdd, bMailboxDel}) {
        button->setAutoDefault(false);
    }
    ChainTabOrder({cboMailbox, eMailboxName, bMailboxAdd, bMailboxDel});
    MailboxBar->hide();  // shown with the mail settings page
}

void MainWindowForm::BuildNotifyByChoice() {
    Caption(TabSheet2, "Label25", QStringLiteral("通知の方法"), 380, 290);
    cboNotifyBy = Place<QComboBox>(TabSheet2, "cboNotifyBy", 445, 285, 110, 20);
    cboNotifyBy->addItems(
        {QStringLiteral("メール"), QStringLiteral("デスクトップ"), QStringLiteral("両方")});
}

void MainWindowForm::BuildConnectionGroups() {
    QWidget* page = TabSheet2;
    // Kept as a field because BuildAuthControls adds rows to it later. GroupBox5 stays local.
    GroupBox4 = Place<QGroupBox>(page, "GroupBox4", 17, 318, 262, 180);
    GroupBox4->setTitle(QStringLiteral("POP3接続"));
    Caption(GroupBox4, "Label19", QStringLiteral("接続の保護"), 20, 27);
    cboPop3Security = SecurityChoice(GroupBox4, "cboPop3Security", 105, 23);
    Caption(GroupBox4, "Label20", QStringLiteral("ポート番号"), 20, 57);
    ePop3Port = PortField(GroupBox4, "ePop3Port", QStringLiteral("POP3ポート番号"), 105, 53);
    chkApop =
        MakeButton<QCheckBox>(GroupBox4, "chkApop", QStringLiteral("APOPで認証"), 105, 84, 140, 17);
    // Needs the security choice and the port field just made here, and cboProtocol from the server
    // group. So this group must be built after the server group.
    FillUsualReceivingPorts(cboPop3Security, cboProtocol, ePop3Port);

    auto* GroupBox5 = Place<QGroupBox>(page, "GroupBox5", 290, 318, 299, 180);
    GroupBox5->setTitle(QStringLiteral("SMTP接続"));
    Caption(GroupBox5, "Label21", QStringLiteral("接続の保護"), 20, 27);
    cboSmtpSecurity = SecurityChoice(GroupBox5, "cboSmtpSecurity", 105, 23);
    Caption(GroupBox5, "Label22", QStringLiteral("ポート番号"), 20, 57);
    eSmtpPort = PortField(GroupBox5, "eSmtpPort", QStringLiteral("SMTPポート番号"), 105, 53);
    chkSmtpAuth = MakeButton<QCheckBox>(GroupBox5, "chkSmtpAuth", QStringLiteral("SMTP認証を使う"),
                                        105, 84, 130, 17);
    // Indented to x 122, under chkSmtpAuth at x 105, as its sub-option.
    chkSmtpAuthSame = MakeButton<QCheckBox>(GroupBox5, "chkSmtpAuthSame",
                                            QStringLiteral("POP3と同じ"), 122, 104, 120, 17);
    Label23 = Caption(GroupBox5, "Label23", QStringLiteral("ユーザーID"), 20, 130);
    eSmtpID = Edit(GroupBox5, "eSmtpID", QStringLiteral("SMTP認証のユーザーID"), 105, 126, 170,
                   imDisable);
    Label24 = Caption(GroupBox5, "Label24", QStringLiteral("パスワード"), 20, 155);
    eSmtpPassWord = Edit(GroupBox5, "eSmtpPassWord", QStringLiteral("SMTP認証のパスワード"), 105,
                         151, 170, imDisable);
    eSmtpPassWord->setEchoMode(QLineEdit::Password);
    eSmtpPassWord->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    FillUsualPorts(cboSmtpSecurity, eSmtpPort, MailService::Smtp);

    // Each setTabOrder call puts the second widget right after the first. The chain runs from
    // cboInterval through the POP3 group to the SMTP password.
    QWidget::setTabOrder(cboInterval, cboPop3Security);
    for (auto [from, to] : {std::pair<QWidget*, QWidget*>{cboPop3Security, ePop3Port},
                            {ePop3Port, chkApop},
                            {chkApop, cboSmtpSecurity},
                            {cboSmtpSecurity, eSmtpPort},
                            {eSmtpPort, chkSmtpAuth},
                            {chkSmtpAuth, chkSmtpAuthSame},
                            {chkSmtpAuthSame, eSmtpID},
                            {eSmtpID, eSmtpPassWord}}) {
        QWidget::setTabOrder(from, to);
    }
}

void MainWindowForm::BuildAutostartBox() {
    // Placed on the interval row at x 230, y 288, between the unit caption at x 172 and the notify
    // caption at x 380.
    chkAutostart = MakeButton<QCheckBox>(TabSheet2, "chkAutostart",
                                         QStringLiteral("ログイン時に起動"), 230, 288, 140, 17);
}

void MainWindowForm::BuildHealthMailBox() {
    chkHealthMail = MakeButton<QCheckBox>(TabSheet2, "chkHealthMail",
                                          QStringLiteral("失敗が1時間続いたらメールで知らせる"),
                                          352, 201, 237, 17);
    chkHealthMail->setToolTip(QStringLiteral("通知/転送先アドレスの最初の宛先に送ります"));
}

void MainWindowForm::BuildKeyringBox() {
    chkKeyring = MakeButton<QCheckBox>(
        TabSheet2, "chkKeyring", QStringLiteral("パスワードをキーリングに保存"), 352, 226, 237, 17);
    // Indented to x 371, below the keyring box, and left without text here.
    lblSecretStore = Place<QLabel>(TabSheet2, "lblSecretStore", 371, 245, 218, 16);
}

void MainWindowForm::BuildAuthControls() {
    // Puts its rows into GroupBox4, so BuildConnectionGroups must run first. The rows at y 107 and
    // 138 sit below chkApop at y 84, and the sign-in row ends at 162, inside the group's height of
    // 180.
    Caption(GroupBox4, "Label26", QStringLiteral("認証方式"), 20, 111);
    cboAuthMethod = Place<QComboBox>(GroupBox4, "cboAuthMethod", 105, 107, 100, 20);
    cboAuthMethod->addItems({QStringLiteral("パスワード"), QStringLiteral("Microsoft"),
                             QStringLiteral("Google"), QStringLiteral("カスタム")});
    cboAuthMethod->setAccessibleName(QStringLiteral("認証方式"));
    bOAuthSettings = MakeButton<QPushButton>(GroupBox4, "bOAuthSettings", QStringLiteral("設定..."),
                                             208, 106, 48, 22);
    bSignIn = MakeButton<QPushButton>(GroupBox4, "bSignIn", QStringLiteral("サインイン"), 20, 138,
                                      80, 24);
    lblSignedIn = Place<QLabel>(GroupBox4, "lblSignedIn", 105, 138, 152, 24);
    // Word wrap lets a longer text take two lines in the 152-by-24 label.
    lblSignedIn->setWordWrap(true);
}

// Returns copies of the five pointers. All of them are null until SetUpForm has run.
std::array<TCBEditEx*, 5> MainWindowForm::DestinationFields() const {
    return {eSend1, eSend2, eSend3, eSend4, eSend5};
}
