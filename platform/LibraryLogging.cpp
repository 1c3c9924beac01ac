/*
 * Once per process, turns the library's categories off and puts a handler in front of the one
 * installed before it, dropping messages from those categories and forwarding the rest unchanged.
 */
#include "platform/LibraryLogging.h"

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string_view>

namespace {

QtMessageHandler nextHandler = nullptr;

// Every category of Qt Network Authorization: its replies, OAuth1 and 2.
bool MayCarrySecrets(const char* category) {
    // The prefix covers every sub-category; a message without a category passes.
    return category != nullptr && std::string_view(category).starts_with("qt.networkauth");
}

void DropLibrarySecrets(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (MayCarrySecrets(context.category)) {
        return;
    }
    if (nextHandler != nullptr) {
        nextHandler(type, context, message);
    }
}

}  // namespace

void KeepLibrarySecretsOutOfLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.networkauth*=false"));
        nextHandler = qInstallMessageHandler(DropLibrarySecrets);
    });
}
