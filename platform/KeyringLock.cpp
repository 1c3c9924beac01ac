/*
 * Makes one blocking SearchItems call on the session bus, bounded by the timeout, for items
 * carrying the service and account attributes, and answers whether the second, locked list is
 * non-empty. An error reply, a timeout or an answer of any other shape gives false.
 */
#include "platform/KeyringLock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>

namespace keyring {

bool LockedEntryExists(const QString& service, const QString& account,
                       std::chrono::milliseconds timeout) {
    using Attributes = QMap<QString, QString>;
    // Registered so the map can be marshalled as a D-Bus dictionary.
    qDBusRegisterMetaType<Attributes>();
    auto search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The attributes under which QtKeychain keeps an entry.
    search << QVariant::fromValue(
        Attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}});
    const auto reply =
        QDBusConnection::sessionBus().call(search, QDBus::Block, static_cast<int>(timeout.count()));
    // SearchItems answers the unlocked entries, then the locked ones.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        return false;
    }
    return !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
}

}  // namespace keyring
