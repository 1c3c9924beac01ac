// The program: one copy per user, one window.

#include <QCommandLineParser>
#include <QTimer>

#include "app/VestrelMain.h"
#include "core/settings/AutostartEntry.h"
#include "platform/Fonts.h"
#include "platform/ReportingApplication.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
    ReportingApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vestrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("オルベリン"));
    // The application object has already kept the sign-in library's
    // messages, which may hold tokens, from standard error.

    QCommandLineParser options;
    const QCommandLineOption start(
        QString::fromLatin1(kStartOption.substr(2).data(), qsizetype(kStartOption.size() - 2)),
        QStringLiteral(
            "Start monitoring at once, with the checks of F1 and without its question."));
    options.addOption(start);
    options.addHelpOption();
    options.process(app);

    SingleInstance instance(QStringLiteral("EX_Vestrel"));
    if (!instance.TryLock()) {
        instance.AskRunningCopyToActivate();
        return 0;
    }

    fonts::InstallSubstitutions();
    TfrmVestrelMain window;
    // The window may hide in the tray while boxes of its own come and go; the
    // program ends when the window closes for good, not when the last window
    // on screen does.
    QApplication::setQuitOnLastWindowClosed(false);
    window.closed = [] { QCoreApplication::quit(); };
    // Brought to the front as it is: a minimised window stays minimised, one
    // hidden in the tray comes back.
    instance.ListenForActivation([&window] {
        if (window.isHidden()) {
            window.show();
        }
        window.raise();
        window.activateWindow();
    });
    window.show();
    if (options.isSet(start)) {
        // From the event loop, as a press of F1 would come.
        QTimer::singleShot(0, &window, [&window] { window.StartAtOnce(); });
    }
    QApplication::exec();
    return 0;
}
