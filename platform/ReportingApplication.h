#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object. An exception that escapes an event handler does
// not end the program: it is shown by the default error report (a box with
// the error's text, the application title, a stop icon and OK), and the event
// loop goes on. Messages of libraries that can carry secrets never reach
// standard error (KeepLibrarySecretsOutOfLogs): the program, the screenshot
// tool and the window tests all start with this object.
class ReportingApplication : public QApplication {
public:
    ReportingApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows `error` in the default error report.
void ReportError(const std::exception& error);

// Runs `action`; an exception it throws goes to the default error report.
// Handlers connected to signals run through this, since exceptions must not
// travel through Qt's own frames.
void RunReportingErrors(const std::function<void()>& action);
