#include "app/TrayLook.h"

#include <QDateTime>

TrayLook TrayLookOf(const TrayState& state) {
    TrayLook look;
    if (state.monitoring && state.trouble) {
        look.lamp = LampState::Trouble;
    } else if (state.monitoring) {
        look.lamp = state.waiting ? LampState::Watching : LampState::Checking;
    }
    // Before the first start the status line is still empty.
    look.toolTip = QStringLiteral("オルベリン　") +
                   (state.monitoring ? state.status : QStringLiteral("停止中"));
    if (state.monitoring && state.trouble) {
        look.toolTip += QLatin1Char('\n') + QString::fromStdString(state.troubleText);
    }
    if (state.waiting) {
        look.toolTip +=
            QStringLiteral("\n次のチェック: ") + QDateTime::currentDateTime()
                                                     .addSecs(state.secondsLeft)
                                                     .toString(QStringLiteral("HH:mm:ss"));
    }
    return look;
}
