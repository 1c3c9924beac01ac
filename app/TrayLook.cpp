/*
 * Turns the watch state into the tray lamp and tooltip. With several mailboxes the tooltip gets
 * one line per mailbox from MailboxLine; otherwise it shows the single watch's trouble and next
 * check.
 */
#include "app/TrayLook.h"

#include <QDateTime>

namespace {

// The clock time when the countdown ends: at 12:34:00 with 56 seconds left it gives 12:34:56.
QString NextCheckAt(int secondsLeft) {
    return QDateTime::currentDateTime().addSecs(secondsLeft).toString(QStringLiteral("HH:mm:ss"));
}

// "[会社] 待機中 次のチェック: 12:34:56", or the trouble, or 処理中/停止中.
QString MailboxLine(const TrayMailbox& mailbox) {
    QString line = QStringLiteral("[%1] ").arg(mailbox.name);
    // A stopped mailbox shows only its name and 停止中, whatever its other flags hold.
    if (!mailbox.monitoring) {
        return line + QStringLiteral("停止中");
    }
    line += mailbox.waiting ? QStringLiteral("待機中") : QStringLiteral("処理中");
    if (mailbox.trouble) {
        line += QLatin1Char(' ') + QString::fromStdString(mailbox.troubleText);
    }
    if (mailbox.waiting) {
        line += QStringLiteral(" 次のチェック: ") + NextCheckAt(mailbox.secondsLeft);
    }
    return line;
}

}  // namespace

TrayLook TrayLookOf(const TrayState& state) {
    TrayLook look;
    // While monitoring, trouble wins over the countdown; when not monitoring the lamp stays at the
    // default Stopped.
    if (state.monitoring && state.trouble) {
        look.lamp = LampState::Trouble;
    } else if (state.monitoring) {
        look.lamp = state.waiting ? LampState::Watching : LampState::Checking;
    }
    // Before the first start the status line is still empty.
    look.toolTip = QStringLiteral("オルベリン　") +
                   (state.monitoring ? state.status : QStringLiteral("停止中"));
    if (state.mailboxes.size() > 1) {
        for (const TrayMailbox& mailbox : state.mailboxes) {
            look.toolTip += QLatin1Char('\n') + MailboxLine(mailbox);
        }
        return look;
    }
    if (state.monitoring && state.trouble) {
        look.toolTip += QLatin1Char('\n') + QString::fromStdString(state.troubleText);
    }
    if (state.waiting) {
        look.toolTip += QStringLiteral("\n次のチェック: ") + NextCheckAt(state.secondsLeft);
    }
    return look;
}
