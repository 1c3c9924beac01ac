#include "app/VestrelMain.h"
#include "app/OAuthSignIn.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>

#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/files/AtomicFile.h"
#include "core/pass/ConditionLayout.h"
#include "core/settings/IntervalItems.h"
#include "platform/LogView.h"
#include "platform/MessageBox.h"
#include "platform/PageControl.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"
#include "platform/WakeWatcher.h"

namespace {

const QUrl kInformationPage(QStringLiteral("qrc:/vestrel/info.html"));
constexpr int kConditionRows = 1 + kMaxConditions;  // the caption row and the conditions

}  // namespace

// The bundled pages live in this static library; register them before use.
static void RegisterResources() {
    Q_INIT_RESOURCE(vestrel);
}

TfrmVestrelMain::TfrmVestrelMain(QWidget* parent) : QWidget(parent) {
    RegisterResources();
    SetUpForm(this);
    AddWatchedMailbox(MailboxEntry{});
    ConnectHandlers();
    BuildTray();
    connect(new WakeWatcher(this), &WakeWatcher::wokeUp, this, [this] { LookSoon(); });
    qApp->installEventFilter(this);
    FormCreate();
}

TfrmVestrelMain::~TfrmVestrelMain() {
    // The name field loses the focus as the window goes, after this part of
    // it has gone: its editingFinished must not reach the handler then.
    eMailboxName->disconnect(this);
    // Checks and a trial under way are called off before the watches they
    // run go.
    trial_.reset();
    for (auto& mailbox : mailboxes_) {
        mailbox->check.reset();
    }
    qApp->removeEventFilter(this);
    FormDestroy();
}

void TfrmVestrelMain::FormCreate() {
    webInfo->setSource(kInformationPage);
    dsp_form();
    WarnIfOthersCanWriteHere();
    RunReportingErrors([this] { Read_Ini(); });
}

// Others who can write to the working directory can put their own files in
// place of ours: settings that send the password to their server, or a
// condition that forwards every mail to them. The user may have a reason for
// such a directory, so the program only says so and goes on.
void TfrmVestrelMain::WarnIfOthersCanWriteHere() {
    if (!core::OthersCanReplaceFilesIn(".")) {
        return;
    }
    msgbox::Plain(
        this, QStringLiteral("警告"),
        QStringLiteral("作業フォルダ「%1」は他のユーザーも書き込めます.\r"
                       "設定やパスワードのファイルを他のユーザーが置き換えられますので、\r"
                       "他のユーザーが書き込めないフォルダで起動することをお勧めします.")
            .arg(QDir::currentPath()));
}

void TfrmVestrelMain::dsp_form() {
    eKeyword->clear();
    chk1->setChecked(false);
    chk2->setChecked(false);
    chk3->setChecked(false);
    rdo1->setChecked(true);

    ShowStatus(QStringLiteral("停止中"), Qt::blue);
    ShowCountdown(false);

    sgeJokenItiran->setRowCount(kConditionRows);
    for (int row = 1; row < sgeJokenItiran->RowCount(); ++row) {
        for (int col = 0; col < sgeJokenItiran->ColCount(); ++col) {
            sgeJokenItiran->setCells(col, row, QString());
        }
    }
    JokenCount = 0;

    lblMsg->clear();
    reLog->clear();

    for (QLineEdit* field :
         std::initializer_list<QLineEdit*>{eSMTP, ePOP3, eID, ePassWord, eName, eMail}) {
        field->clear();
    }
    chkPBS->setChecked(false);
    for (TCBEditEx* field : DestinationFields()) {
        field->clear();
    }
    cboInterval->setCurrentIndex(kDefaultIntervalIndex);

    PageControl1->setCurrentWidget(TabSheet1);
    PageControl2->setCurrentWidget(TabSheet3);

    b1->setEnabled(true);
    b2->setEnabled(true);
    b3->setEnabled(false);
    b4->setEnabled(true);
    TabSheet2->setEnabled(true);
    MailboxBar->setEnabled(true);
    Timer1->stop();
    UpdateTray();

    for (auto& mailbox : mailboxes_) {
        mailbox->watch.BodyList().clear();
        mailbox->watch.SendList().Clear();
    }
}

void TfrmVestrelMain::FormKeyDown(int key) {
    for (const auto& [functionKey, button] :
         {std::pair{Qt::Key_F1, b1}, std::pair{Qt::Key_F4, b2}, std::pair{Qt::Key_F6, b3},
          std::pair{Qt::Key_F12, b4}, std::pair{Qt::Key_F5, bJokenTest}}) {
        if (key == functionKey && button->isEnabled() && button->isVisibleTo(this)) {
            button->click();
        }
    }
}

// Key preview: the window sees every key press meant for one of its controls
// before that control does, and never consumes it. A key event travels up the
// parent chain when a control ignores it; only its first stop counts.
bool TfrmVestrelMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched == reLog && !logShown_) {
        logShown_ = true;
        ShowNewestLogLines();
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        QWidget* target = focusWidget() != nullptr ? focusWidget() : this;
        if (watched == target && target->window() == this) {
            FormKeyDown(static_cast<QKeyEvent*>(event)->key());
        }
    }
    return false;
}

void TfrmVestrelMain::b4Click() {
    close();
}

bool TfrmVestrelMain::FormCloseQuery() const {
    return b4->isEnabled();
}

void TfrmVestrelMain::FormClose() {
    // A name still being typed is taken like every other field of the page.
    bMailboxRenameClick();
    Save_Ini();
}

void TfrmVestrelMain::FormDestroy() {
    for (auto& mailbox : mailboxes_) {
        mailbox->watch.BodyList().clear();
        mailbox->watch.SendList().Clear();
    }
}

void TfrmVestrelMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        (void)HideToTray();
        event->ignore();
        return;
    }
    try {
        FormClose();
        event->accept();
        if (closed) {
            closed();
        }
    } catch (const sjis::UnstorableText& error) {
        ShowFieldError(error);
        event->ignore();
    } catch (const std::exception& error) {
        ReportError(error);
        event->ignore();
    }
}

void TfrmVestrelMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (firstShow_ && screen() != nullptr) {
        firstShow_ = false;
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
}

std::string TfrmVestrelMain::TextOf(const QLineEdit* field) const {
    return sjis::FromUnicode(field->text(), field->accessibleName(), const_cast<QLineEdit*>(field));
}

void TfrmVestrelMain::SetTextOf(QLineEdit* field, std::string_view cp932) {
    field->setText(sjis::ToUnicode(cp932));
}

void TfrmVestrelMain::ShowFieldError(const sjis::UnstorableText& error) {
    msgbox::Error(this, sjis::ErrorText(error));
    if (QWidget* field = error.field()) {
        for (QWidget* page : {TabSheet1, TabSheet2}) {
            if (page->isAncestorOf(field)) {
                PageControl1->setCurrentWidget(page);
            }
        }
        field->setFocus();
    }
}

void TfrmVestrelMain::Run(void (TfrmVestrelMain::*handler)()) {
    Run([this, handler] { (this->*handler)(); });
}

void TfrmVestrelMain::Run(const std::function<void()>& action) {
    try {
        action();
    } catch (const sjis::UnstorableText& error) {
        ShowFieldError(error);
    } catch (const std::exception& error) {
        ReportError(error);
    }
}
