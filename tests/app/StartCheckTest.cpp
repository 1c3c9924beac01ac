// The checks b1 runs before monitoring starts, in their order.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "platform/PageControl.h"
#include "tests/app/WindowFixture.h"

namespace {

// Each row compares the whole text of the one box shown, so a change of wording must be made here
// too.
const QString kServer = QStringLiteral("サーバー設定に不備があります.");
const QString kNoAddress = QStringLiteral("通知/転送先アドレスを最低一つは登録してください.");
const QString kBadAddress = QStringLiteral("通知/転送先アドレスが不正です.");
const QString kNoCondition = QStringLiteral("条件が一件も指定されていません.");

// One row: spoil turns valid settings into one failing case; the other fields are what the window
// must show after a click of b1.
struct StartCheck {
    const char* name;
    std::function<void(TfrmVestrelMain&)> spoil;  // applied to valid settings
    QString message;
    // objectName of the page PageControl1 must show; focus is the objectName of the widget that
    // must hold focus.
    const char* page;
    const char* focus;
};

class StartChecks : public WindowTest, public ::testing::WithParamInterface<StartCheck> {};

TEST_P(StartChecks, ShowsTheFirstFailingCheckAndLeavesMonitoringOff) {
    const StartCheck& row = GetParam();
    FillValidSettings();
    row.spoil(w());

    // QAbstractButton::click emits its signals before returning, so the checks below see the box
    // already recorded by BoxScript.
    w().b1->click();

    // Every row expects one error box with only an OK button, the stopped label and an inactive
    // Timer1.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("エラー"));
    EXPECT_EQ(boxes_.shown[0].text, row.message);
    EXPECT_EQ(boxes_.shown[0].icon, msgbox::Icon::Error);
    EXPECT_EQ(boxes_.shown[0].buttons, QStringList{msgbox::kOk});
    EXPECT_EQ(w().PageControl1->currentWidget()->objectName(), QLatin1String(row.page));
    // Asserted first, so a missing focus widget fails here and is not dereferenced on the next
    // line.
    ASSERT_NE(w().focusWidget(), nullptr);
    EXPECT_EQ(w().focusWidget()->objectName(), QLatin1String(row.focus));
    EXPECT_TRUE(Stopped());
    EXPECT_FALSE(w().Timer1->isActive());
}

void Clear(QLineEdit* field) {
    field->clear();
}

// Rows with two spoiled fields show which check comes first; BadPortAfterAServerField empties
// eMail and ePop3Port and expects the server message on eMail, so server fields are checked before
// ports.
INSTANTIATE_TEST_SUITE_P(
    Table, StartChecks,
    ::testing::Values(
        StartCheck{"SmtpEmpty", [](auto& w) { Clear(w.eSMTP); }, kServer, "TabSheet2", "eSMTP"},
        StartCheck{"Pop3Empty", [](auto& w) { Clear(w.ePOP3); }, kServer, "TabSheet2", "ePOP3"},
        StartCheck{"IdEmpty", [](auto& w) { Clear(w.eID); }, kServer, "TabSheet2", "eID"},
        StartCheck{"PasswordEmpty", [](auto& w) { Clear(w.ePassWord); }, kServer, "TabSheet2",
                   "ePassWord"},
        StartCheck{"MailEmpty", [](auto& w) { Clear(w.eMail); }, kServer, "TabSheet2", "eMail"},
        StartCheck{"MailWithoutAt",
                   [](auto& w) { w.eMail->setText(QStringLiteral("me.example.jp")); }, kServer,
                   "TabSheet2", "eMail"},
        StartCheck{"Pop3PortEmpty", [](auto& w) { Clear(w.ePop3Port); },
                   QStringLiteral("POP3のポート番号 (1～65535) が不正です."), "TabSheet2",
                   "ePop3Port"},
        StartCheck{"Pop3PortZero", [](auto& w) { w.ePop3Port->setText(QStringLiteral("0")); },
                   QStringLiteral("POP3のポート番号 (1～65535) が不正です."), "TabSheet2",
                   "ePop3Port"},
        StartCheck{
            "SmtpPortTooLarge", [](auto& w) { w.eSmtpPort->setText(QStringLiteral("65536")); },
            QStringLiteral("SMTPのポート番号 (1～65535) が不正です."), "TabSheet2", "eSmtpPort"},
        StartCheck{"SmtpAuthWithoutUser",
                   [](auto& w) {
                       // With chkSmtpAuthSame off the SMTP login must be given on its own; the
                       // password is set so that only the missing ID fails.
                       w.chkSmtpAuth->setChecked(true);
                       w.chkSmtpAuthSame->setChecked(false);
                       w.eSmtpPassWord->setText(QStringLiteral("pw"));
                   },
                   QStringLiteral("SMTP認証のユーザーIDが指定されていません."), "TabSheet2",
                   "eSmtpID"},
        StartCheck{"SmtpAuthWithoutPassword",
                   [](auto& w) {
                       // Same setup as above, with the ID set, so only the missing password fails.
                       w.chkSmtpAuth->setChecked(true);
                       w.chkSmtpAuthSame->setChecked(false);
                       w.eSmtpID->setText(QStringLiteral("smtp-user"));
                   },
                   QStringLiteral("SMTP認証のパスワードが指定されていません."), "TabSheet2",
                   "eSmtpPassWord"},
        StartCheck{"BadPortAfterAServerField",
                   [](auto& w) {
                       Clear(w.eMail);
                       Clear(w.ePop3Port);
                   },
                   kServer, "TabSheet2", "eMail"},
        StartCheck{"NoAddress", [](auto& w) { Clear(w.eSend1); }, kNoAddress, "TabSheet2",
                   "eSend1"},
        StartCheck{"Send1WithoutAt", [](auto& w) { w.eSend1->setText(QStringLiteral("abc")); },
                   kBadAddress, "TabSheet2", "eSend1"},
        StartCheck{"Send2WithoutAt", [](auto& w) { w.eSend2->setText(QStringLiteral("abc")); },
                   kBadAddress, "TabSheet2", "eSend2"},
        StartCheck{"Send3WithoutAtAfterTwoEmpty",
                   [](auto& w) {
                       // With eSend1 emptied, the non-empty but bad eSend3 keeps the no-address
                       // message away and is reported itself.
                       Clear(w.eSend1);
                       w.eSend3->setText(QStringLiteral("abc"));
                   },
                   kBadAddress, "TabSheet2", "eSend3"},
        StartCheck{"Send4WithoutAt", [](auto& w) { w.eSend4->setText(QStringLiteral("abc")); },
                   kBadAddress, "TabSheet2", "eSend4"},
        StartCheck{"Send5WithoutAt", [](auto& w) { w.eSend5->setText(QStringLiteral(" ")); },
                   kBadAddress, "TabSheet2", "eSend5"},
        StartCheck{"NoConditionFromTheMailPage",
                   [](auto& w) {
                       // JokenCount of 0 means no condition; switching to TabSheet2 first shows
                       // that the window moves to TabSheet1 and focuses eKeyword.
                       w.JokenCount = 0;
                       w.PageControl1->setCurrentWidget(w.TabSheet2);
                   },
                   kNoCondition, "TabSheet1", "eKeyword"},
        StartCheck{"NoAddressWinsOverNoCondition",
                   [](auto& w) {
                       // Two faults: the expected kNoAddress shows the address check runs before
                       // the condition check.
                       Clear(w.eSend1);
                       w.JokenCount = 0;
                   },
                   kNoAddress, "TabSheet2", "eSend1"},
        StartCheck{
            "UnstorableName", [](auto& w) { w.eName->setText(QStringLiteral("太郎\U0001F600")); },
            QStringLiteral("「名前」に使用できない文字が含まれています."), "TabSheet2", "eName"},
        StartCheck{"CustomTokenEndpointOverPlainHttpElsewhere",
                   [](auto& w) {
                       // setCurrentIndex never emits activated, which Qt sends only for a user's
                       // choice, so it is emitted by hand to run the window's handler.
                       w.cboAuthMethod->setCurrentIndex(static_cast<int>(AuthMethod::Custom));
                       emit w.cboAuthMethod->activated(w.cboAuthMethod->currentIndex());
                       // Assigned after the emit, so whatever the handler set is replaced:
                       // authorize over https, token endpoint over plain http to a host that is
                       // not this computer.
                       w.oauthClient = {{"https://auth.example.jp/authorize",
                                         "http://auth.example.jp/token", "mail"},
                                        QStringLiteral("client"),
                                        {},
                                        {}};
                   },
                   QStringLiteral("トークンエンドポイント (http://auth.example.jp/token) "
                                  "にはトークンを送れません. https:// "
                                  "のアドレスか、このコンピューター (127.0.0.1、::1、localhost) "
                                  "への http:// のアドレスを指定してください."),
                   "TabSheet2", "bOAuthSettings"},
        StartCheck{"UnstorableAddress",
                   [](auto& w) { w.eSend2->setText(QStringLiteral("caf\u00E9@example.jp")); },
                   QStringLiteral("「通知/転送先アドレス 2」に使用できない文字が含まれています."),
                   "TabSheet2", "eSend2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The usual port follows the security mode, unless the user typed another.
TEST_F(WindowTest, ChoosingASecurityModeFillsInItsUsualPort) {
    // The enum values are used as combo indices, so the combo items must stay in enum order.
    const int none = static_cast<int>(ConnectionSecurity::None);
    const int sslTls = static_cast<int>(ConnectionSecurity::SslTls);
    const int startTls = static_cast<int>(ConnectionSecurity::StartTls);
    w().cboSmtpSecurity->setCurrentIndex(sslTls);
    EXPECT_EQ(w().eSmtpPort->text(), QStringLiteral("465"));
    w().cboSmtpSecurity->setCurrentIndex(none);
    EXPECT_EQ(w().eSmtpPort->text(), QStringLiteral("25"));
    // 2525 is no usual port, so the next mode change keeps it; an emptied field, as at ePop3Port
    // below, counts as untyped and gets 995.
    w().eSmtpPort->setText(QStringLiteral("2525"));
    w().cboSmtpSecurity->setCurrentIndex(startTls);
    EXPECT_EQ(w().eSmtpPort->text(), QStringLiteral("2525"));
    w().cboPop3Security->setCurrentIndex(none);
    EXPECT_EQ(w().ePop3Port->text(), QStringLiteral("110"));
    w().ePop3Port->clear();
    w().cboPop3Security->setCurrentIndex(sslTls);
    EXPECT_EQ(w().ePop3Port->text(), QStringLiteral("995"));
}

TEST_F(WindowTest, SmtpLoginFieldsAreUsedOnlyWithoutThePop3Login) {
    w().chkSmtpAuth->setChecked(true);
    w().chkSmtpAuthSame->setChecked(true);
    // Enabling follows both boxes: the SMTP ID and password only with auth on and same-login off,
    // the same-login box only with auth on.
    EXPECT_FALSE(w().eSmtpID->isEnabled());
    w().chkSmtpAuthSame->setChecked(false);
    EXPECT_TRUE(w().eSmtpID->isEnabled());
    EXPECT_TRUE(w().eSmtpPassWord->isEnabled());
    w().chkSmtpAuth->setChecked(false);
    EXPECT_FALSE(w().chkSmtpAuthSame->isEnabled());
    EXPECT_FALSE(w().eSmtpPassWord->isEnabled());
}

TEST_F(WindowTest, StartQuestionAnsweredNoLeavesEverythingStopped) {
    FillValidSettings();
    // Blanks count as filled: no text is trimmed before the checks.
    w().eSMTP->setText(QStringLiteral(" "));
    // Without this answer BoxScript would fail the test on the start question.
    boxes_.answers[kStartQuestion] = msgbox::kNo;

    w().b1->click();

    // The only box is the question, which shows the blank SMTP server passed every check.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("情報"));
    EXPECT_EQ(boxes_.shown[0].icon, msgbox::Icon::Information);
    EXPECT_EQ(boxes_.shown[0].buttons, (QStringList{msgbox::kYes, msgbox::kNo}));
    EXPECT_TRUE(Stopped());
    EXPECT_TRUE(w().b1->isEnabled());
    EXPECT_FALSE(w().Timer1->isActive());
}

TEST_F(WindowTest, AcceptedStartHandsThePop3SettingsOverAsTyped) {
    FillValidSettings();
    w().eID->setText(QStringLiteral(" ユーザー "));
    w().ePassWord->setText(QStringLiteral("pass word "));
    // The step runs inside the loop after the first pass, when watch().Settings() holds what was
    // handed over.
    RunMonitoring({{"first pass done", [&] { return WaitingAfterPass(); },
                    [&] {
                        EXPECT_EQ(w().watch().Settings().pop3Server, "127.0.0.1");
                        // The user ID is handed over as CP932 bytes with both blanks kept; the
                        // password keeps its trailing blank.
                        EXPECT_EQ(w().watch().Settings().userId, Sjis(" ユーザー "));
                        EXPECT_EQ(w().watch().Settings().password, "pass word ");
                        EXPECT_EQ(w().watch().Settings().pop3Port, w().ePop3Port->text().toInt());
                    }}});
}

}  // namespace
