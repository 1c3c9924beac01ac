// The job log: the status line shows the latest entry, the log view all.

#include <QDateTime>
#include <QLabel>

#include "app/VestrelMain.h"
#include "platform/LogView.h"
#include "platform/SjisText.h"

void TfrmVestrelMain::MakeLog(const std::string& text) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd HH:mm:ss"));
    const QString line = stamp + QStringLiteral(" [") + sjis::ToUnicode(text) + QLatin1Char(']');
    lblMsg->setText(line);
    reLog->appendPlainText(line);
}

void TfrmVestrelMain::bLogClearClick() {
    reLog->clear();
}

void TfrmVestrelMain::ShowNewestLogLines() {
    reLog->showNewestLines();
}
