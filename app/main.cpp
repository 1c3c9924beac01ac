// The program: one copy per user, one window.

#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <span>
#include <string>

#include "app/CommandLine.h"
#include "app/VestrelMain.h"
#include "core/settings/AutostartEntry.h"
#include "platform/Fonts.h"
#include "platform/ReportingApplication.h"
#include "platform/SingleInstance.h"

namespace {

// Help and version come before the application object: it ends the program
// without a display, which a terminal or a packaging check may not have.
int Answer(cli::EarlyAnswer answer) {
    const std::string text =
        answer == cli::EarlyAnswer::Help ? cli::HelpText() : cli::VersionText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<const char* const> arguments(argv, std::size_t(argc));
    const auto early = cli::AnswerBeforeWindow(arguments.subspan(argc > 0 ? 1 : 0));
    if (early != cli::EarlyAnswer::None) {
        return Answer(early);
    }
    ReportingApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vestrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("オルベリン"));
    // The application object has already kept the sign-in library's
    // messages, which may hold tokens, from standard error.

    QCommandLineParser options;
    const QCommandLineOption start(
        QString::fromLatin1(kStartOption.substr(2).data(), qsizetype(kStartOption.size() - 2)),
        QString::fromLatin1(cli::kStartDescription.data(),
                            qsizetype(cli::kStartDescription.size())));
    options.addOption(start);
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
