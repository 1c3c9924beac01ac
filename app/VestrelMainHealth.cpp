// Health of the watch: passes that keep failing turn the status line red and
// the tray lamp to trouble, the job log and the desktop say when the trouble
// began and when it was over, and, when asked for, a mail says so too.

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>

#include <string>
#include <vector>

#include "app/ControlPlacement.h"
#include "app/VestrelMain.h"
#include "core/pass/Outbox.h"
#include "platform/DesktopNotifier.h"
#include "platform/SjisText.h"

namespace {

QString TimeText(std::time_t time) {
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yy/MM/dd HH:mm:ss"));
}

}  // namespace

void TfrmVestrelMain::BuildHealthMailBox() {
    chkHealthMail = placement::MakeButton<QCheckBox>(
        TabSheet2, "chkHealthMail", QStringLiteral("失敗が1時間続いたらメールで知らせる"), 352, 201,
        237, 17);
    chkHealthMail->setToolTip(QStringLiteral("通知/転送先アドレスの最初の宛先に送ります"));
}

QString TfrmVestrelMain::TroubleText() const {
    return QStringLiteral("チェックが%1回続けて失敗しています　%2から")
        .arg(Health.TroubleAfter())
        .arg(TimeText(Health.FailingSince()));
}

void TfrmVestrelMain::NoteFailure(const QString& reason) {
    passFailed_ = true;
    lastTrouble_ = reason;
}

void TfrmVestrelMain::NoteHealth() {
    const auto failingSince = Health.FailingSince();
    const std::time_t now = clock_();
    const auto change = Health.PassEnded(passFailed_, now);
    switch (change) {
        case WatchHealth::Change::TroubleBegan: {
            const QString text = TroubleText();
            MakeLog(LogBytes(text));
            desktop::Notify(QStringLiteral("オルベリン: チェックに失敗しています"),
                            text + QStringLiteral("\n理由: ") + lastTrouble_);
            break;
        }
        case WatchHealth::Change::TroubleEnded: {
            const QString text =
                QStringLiteral("復旧しました　%1から失敗していました").arg(TimeText(failingSince));
            MakeLog(LogBytes(text));
            desktop::Notify(QStringLiteral("オルベリン: 復旧しました"), text);
            break;
        }
        case WatchHealth::Change::None:
            break;
    }
    const auto due = HealthMail.PassEnded(Health, change, now);
    if (due != HealthMailSchedule::Due::None && chkHealthMail->isChecked()) {
        SendHealthMail(due, failingSince, now);
    }
    ShowHealth();
}

void TfrmVestrelMain::SendHealthMail(HealthMailSchedule::Due due, std::time_t failingSince,
                                     std::time_t now) {
    const bool trouble = due == HealthMailSchedule::Due::Trouble;
    QString subject;
    QStringList lines;
    if (trouble) {
        subject = QStringLiteral("【オルベリン】メールのチェックに失敗しています");
        lines = {QStringLiteral("%1から、メールのチェックが続けて失敗しています。")
                     .arg(TimeText(Health.FailingSince())),
                 QString(), QStringLiteral("最後の失敗の理由:"), lastTrouble_};
    } else {
        subject = QStringLiteral("【オルベリン】メールのチェックが復旧しました");
        lines = {QStringLiteral("%1から失敗していたメールのチェックが、%2に復旧しました。")
                     .arg(TimeText(failingSince), TimeText(now))};
    }
    lines << QString() << QStringLiteral("POP3サーバー: ") + ePOP3->text() << QString()
          << QStringLiteral("「失敗が1時間続いたらメールで知らせる」の設定により送りました。");
    std::vector<std::string> body;
    for (const QString& line : lines) {
        body.push_back(LogBytes(line));
    }
    try {
        MakeOutbox().Report(LogBytes(subject), body);
        if (trouble) {
            HealthMail.TroubleMailSent();
        }
        MakeLog(LogBytes(QStringLiteral("状況をメールで知らせました　件名:") + subject));
    } catch (const std::exception& error) {
        MakeLog(LogBytes(QStringLiteral("状況のメールを送れませんでした")));
        MakeLog(LogBytes(QStringLiteral("理由:") + sjis::ErrorText(error)));
    }
}

// The status line keeps the colour of the health while the trouble lasts,
// whatever line it shows.
void TfrmVestrelMain::ShowHealth() {
    QPalette palette = lblMsg->palette();
    palette.setColor(QPalette::WindowText,
                     Health.InTrouble() ? QColor(Qt::red) : QColor(0x00, 0x80, 0x00));
    lblMsg->setPalette(palette);
    UpdateTray();
}
