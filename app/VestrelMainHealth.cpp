// Health of the watch: passes that keep failing turn the status line red, and
// the job log says when the trouble began and when it was over.

#include <QDateTime>
#include <QLabel>

#include "app/VestrelMain.h"
#include "platform/DesktopNotifier.h"

namespace {

QString TimeText(std::time_t time) {
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yy/MM/dd HH:mm:ss"));
}

}  // namespace

void TfrmVestrelMain::NoteHealth() {
    const auto failingSince = Health.FailingSince();
    switch (Health.PassEnded(passFailed_, std::time(nullptr))) {
        case WatchHealth::Change::TroubleBegan: {
            const QString text = QStringLiteral("チェックが%1回続けて失敗しています　%2から")
                                     .arg(Health.TroubleAfter())
                                     .arg(TimeText(Health.FailingSince()));
            MakeLog(LogBytes(text));
            desktop::Notify(QStringLiteral("オルベリン: チェックに失敗しています"), text);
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
    ShowHealth();
}

// The status line keeps the colour of the health while the trouble lasts,
// whatever line it shows.
void TfrmVestrelMain::ShowHealth() {
    QPalette palette = lblMsg->palette();
    palette.setColor(QPalette::WindowText,
                     Health.InTrouble() ? QColor(Qt::red) : QColor(0x00, 0x80, 0x00));
    lblMsg->setPalette(palette);
}
