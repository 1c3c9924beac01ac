/*
 * Catches exceptions in event dispatch and in wrapped actions, and shows their text, decoded by
 * sjis::ErrorText, in an error box over the active window.
 */
#include "platform/ReportingApplication.h"

#include <stdexcept>

#include "platform/LibraryLogging.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"

ReportingApplication::ReportingApplication(int& argc, char** argv) : QApplication(argc, argv) {
    KeepLibrarySecretsOutOfLogs();
}

// A non-standard exception gets a generic text. Returning false reports the event as unhandled.
bool ReportingApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportError(error);
    } catch (...) {
        ReportError(std::runtime_error("不明なエラーが発生しました."));
    }
    return false;
}

void ReportError(const std::exception& error) {
    msgbox::ErrorReport(QApplication::activeWindow(), sjis::ErrorText(error));
}

void RunReportingErrors(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        ReportError(error);
    }
}
