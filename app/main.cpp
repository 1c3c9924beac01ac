// The program: one copy per user, one window.

#include "app/VestrelMain.h"
#include "platform/Fonts.h"
#include "platform/ReportingApplication.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
    ReportingApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vestrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("オルベリン"));

    SingleInstance instance(QStringLiteral("EX_Vestrel"));
    if (!instance.TryLock()) {
        instance.AskRunningCopyToActivate();
        return 0;
    }

    fonts::InstallSubstitutions();
    TfrmVestrelMain window;
    // Brought to the front as it is: a minimised window stays minimised.
    instance.ListenForActivation([&window] {
        window.raise();
        window.activateWindow();
    });
    window.show();
    QApplication::exec();
    return 0;
}
