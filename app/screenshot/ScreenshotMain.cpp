// Renders the main window's pages to PNG files for the documentation:
// screenshot <directory> [--desktop]. The window is the real one, filled with
// a few sample conditions, settings and log lines. With --desktop it shoots
// the tray menu and a notification instead, on a display with a tray and a
// notification daemon.

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "app/TrialList.h"
#include "app/VestrelMain.h"
#include "app/WindowControls.h"
#include "app/screenshot/DesktopShots.h"
#include "platform/Fonts.h"
#include "platform/ReportingApplication.h"
#include "platform/SjisText.h"

namespace {

// Each cell goes into its column of `row`. JokenCount is set to `row`, so rows must be added in
// increasing order or later rows vanish from the count.
void AddCondition(TfrmVestrelMain& w, int row, const QStringList& cells) {
    for (int col = 0; col < cells.size(); ++col) {
        w.sgeJokenItiran->setCells(col, row, cells[col]);
    }
    w.JokenCount = row;
}

void FillSamples(TfrmVestrelMain& w) {
    const QString mark = QStringLiteral("●");
    // Rows 1 to 3 are the conditions that SampleTrial's matches refer to by row number.
    AddCondition(w, 1, {QStringLiteral("請求書"), mark, QString(), mark, QStringLiteral("通知")});
    AddCondition(w, 2, {QStringLiteral("障害"), mark, mark, QString(), QStringLiteral("転送")});
    AddCondition(
        w, 3, {QStringLiteral("未承諾広告"), mark, QString(), QString(), QStringLiteral("削除")});
    const auto log = [&w](const char* utf8) {
        const QByteArray text = QByteArray(utf8);
        // Log lines are given in UTF-8 and converted through sjis::FromUnicode, because MakeLog
        // takes encoded bytes.
        w.MakeLog(sjis::FromUnicode(QString::fromUtf8(text), QStringLiteral("log")));
    };
    log("POP3ログイン失敗");
    log("通知しました　件名:【請求書】12月分 差出人:\"経理部\" <keiri@example.jp> ｷｰﾜｰﾄﾞ:請求書");
    log("削除しました　件名:未承諾広告※特別セール 差出人:ad@example.com ｷｰﾜｰﾄﾞ:未承諾広告");

    // Server and account fields for the settings page shot.
    w.eSMTP->setText(QStringLiteral("smtp.example.jp"));
    w.ePOP3->setText(QStringLiteral("pop.example.jp"));
    w.eID->setText(QStringLiteral("yamada"));
    w.ePassWord->setText(QStringLiteral("password"));
    w.eName->setText(QStringLiteral("山田太郎"));
    w.eMail->setText(QStringLiteral("yamada@example.jp"));
    w.eSend1->setText(QStringLiteral("yamada.mobile@example.ne.jp"));
    w.eSend2->setText(QStringLiteral("team@example.jp"));
}

void Rename(TfrmVestrelMain& w, const QString& name) {
    w.eMailboxName->setText(name);
    // Marked modified, as typing would mark it, before the rename button's handler runs.
    w.eMailboxName->setModified(true);
    w.bMailboxRenameClick();
}

// The first mailbox named 「会社」, and two more: a carrier's by POP3 and
// Gmail by IMAP; a condition limited to one of them.
void AddMailboxes(TfrmVestrelMain& w) {
    // setCurrentIndex does not emit activated, which Qt emits only on user choice, so the signal
    // is emitted by hand to run the window's handler for the method.
    w.cboAuthMethod->setCurrentIndex(static_cast<int>(AuthMethod::Password));
    emit w.cboAuthMethod->activated(w.cboAuthMethod->currentIndex());
    w.eID->setText(QStringLiteral("yamada"));
    Rename(w, QStringLiteral("会社"));
    // Each add click follows a rename of the mailbox being left. The fields set after it fill the
    // newly added mailbox. The third mailbox is renamed and filled but not added by a further
    // click.
    w.bMailboxAddClick();
    Rename(w, QStringLiteral("Gmail"));
    w.cboProtocol->setCurrentIndex(static_cast<int>(MailProtocol::Imap));
    w.eSMTP->setText(QStringLiteral("smtp.gmail.com"));
    w.ePOP3->setText(QStringLiteral("imap.gmail.com"));
    w.eID->setText(QStringLiteral("yamada.taro@gmail.com"));
    w.ePassWord->setText(QStringLiteral("password"));
    w.eName->setText(QStringLiteral("山田太郎"));
    w.eMail->setText(QStringLiteral("yamada.taro@gmail.com"));
    w.bMailboxAddClick();
    Rename(w, QStringLiteral("ドコモ"));
    w.ePOP3->setText(QStringLiteral("pop.docomo.example.ne.jp"));
    w.eSMTP->setText(QStringLiteral("smtp.docomo.example.ne.jp"));
    w.eID->setText(QStringLiteral("yamada-d"));
    w.ePassWord->setText(QStringLiteral("password"));
    w.eName->setText(QStringLiteral("山田太郎"));
    w.eMail->setText(QStringLiteral("yamada-d@docomo.example.ne.jp"));
    // The mailbox at index 1 is shown before the shot.
    w.ShowMailbox(1);
    // The sixth cell names a mailbox, so this condition is limited to it.
    AddCondition(w, 4,
                 {QStringLiteral("至急"), QStringLiteral("●"), QString(), QString(),
                  QStringLiteral("通知"), QStringLiteral("会社")});
}

// The stamp is stored as given. Sender, subject and, in SampleTrial, keywords are converted like
// the log lines.
PassMessage Sample(const char* stamp, const char* sender, const char* subject,
                   std::vector<PassMatch> matches, bool handled = false) {
    PassMessage message;
    message.stamp = stamp;
    message.sender = sjis::FromUnicode(QString::fromUtf8(sender), QStringLiteral("sender"));
    message.subject = sjis::FromUnicode(QString::fromUtf8(subject), QStringLiteral("subject"));
    message.matches = std::move(matches);
    message.handled = handled;
    return message;
}

// What a 条件テスト shows, for the rows of FillSamples.
core::TrialResult SampleTrial() {
    const auto match = [](int row, PassAction action, const char* keyword) {
        return PassMatch{row, action,
                         sjis::FromUnicode(QString::fromUtf8(keyword), QStringLiteral("kw"))};
    };
    // The totals are set directly, not counted from the messages. Two messages carry a notify
    // match, but the older one is marked handled and notify is 1.
    core::TrialResult result;
    result.messages = {
        Sample("20261218094210", "\"経理部\" <keiri@example.jp>", "【請求書】12月分",
               {match(1, PassAction::Notify, "請求書")}),
        Sample("20261218093002", "ad@example.com", "未承諾広告※年末セール",
               {match(3, PassAction::Delete, "未承諾広告")}),
        Sample("20261218085547", "monitor@example.jp", "【障害】メールサーバー",
               {match(2, PassAction::Forward, "障害")}),
        Sample("20261217180311", "tanaka@example.jp", "忘年会のお知らせ", {}),
        Sample("20261217101240", "\"経理部\" <keiri@example.jp>", "【請求書】11月分",
               {match(1, PassAction::Notify, "請求書")}, true),
    };
    result.notify = 1;
    result.forward = 1;
    result.deletions = 1;
    return result;
}

// Lets the window lay itself out and paint.
void Settle() {
    // 300 ms of event loop, enough for pending layout and paint events to run before the grab.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Save(TfrmVestrelMain& w, const QString& path) {
    Settle();
    // grab renders the window widget itself into a pixmap, so no desktop or compositor is needed.
    const bool saved = w.grab().save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    ReportingApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("オルベリン"));
    // The desktop mode needs exactly two arguments with "--desktop" second. Any other count, or a
    // wrong flag, prints the usage and exits with 2.
    const bool desktop = argc == 3 && QByteArray(argv[2]) == "--desktop";
    if (argc != 2 && !desktop) {
        std::fprintf(stderr, "usage: %s <directory> [--desktop]\n", argv[0]);
        return 2;
    }
    // Resolved before the current directory changes, so a relative output path means the directory
    // the program was started in.
    const QDir out(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    QTemporaryDir work;
    // Whatever the window reads or writes in its current directory lands in a fresh temporary
    // directory, removed when `work` is destroyed.
    QDir::setCurrent(work.path());
    fonts::InstallSubstitutions();

    TfrmVestrelMain window;
    FillSamples(window);
    window.show();
    if (desktop) {
        // The desktop mode returns here, so none of the page shots below are taken.
        return TakeDesktopShots(window, out) ? 0 : 1;
    }
    // Each Save is placed before `&& ok`, so every shot is attempted even after a failure, and ok
    // records whether all succeeded.
    bool ok = Save(window, out.filePath(QStringLiteral("conditions.png")));
    window.PageControl2->setCurrentWidget(window.TabSheet4);
    ok = Save(window, out.filePath(QStringLiteral("job-log.png"))) && ok;
    window.PageControl2->setCurrentWidget(window.TabSheet3);
    window.PageControl1->setCurrentWidget(window.TabSheet2);
    ok = Save(window, out.filePath(QStringLiteral("settings.png"))) && ok;
    // Switches the sign-in method to Microsoft and emits activated by hand, as in AddMailboxes, so
    // the settings page shows that method's fields.
    window.cboAuthMethod->setCurrentIndex(static_cast<int>(AuthMethod::Microsoft));
    emit window.cboAuthMethod->activated(window.cboAuthMethod->currentIndex());
    window.eID->setText(QStringLiteral("yamada@outlook.jp"));
    ok = Save(window, out.filePath(QStringLiteral("settings-oauth.png"))) && ok;
    AddMailboxes(window);
    ok = Save(window, out.filePath(QStringLiteral("mailboxes.png"))) && ok;
    window.PageControl1->setCurrentWidget(window.TabSheet1);
    // Index 1 of the condition mailbox box is chosen so the conditions page shows a mailbox
    // selected.
    window.cboJokenMailbox->setCurrentIndex(1);
    ok = Save(window, out.filePath(QStringLiteral("conditions-mailboxes.png"))) && ok;
    // The trial dialog is looked up by its object name. If it is not found, no condition-test shot
    // is taken and ok is left as it was.
    trial_list::Show(&window, SampleTrial());
    if (auto* trial = window.findChild<QDialog*>(QStringLiteral("frmTrial"))) {
        Settle();
        ok = trial->grab().save(out.filePath(QStringLiteral("condition-test.png"))) && ok;
        std::fprintf(stderr, "wrote condition-test.png\n");
    }
    // Exits with 0 only when every saved shot succeeded, otherwise 1.
    return ok ? 0 : 1;
}
