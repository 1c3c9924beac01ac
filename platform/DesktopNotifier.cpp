#include "platform/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace desktop {

void Notify(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // A server may read the body as markup (links, images) and another shows
    // it as written, so an escape would show on one and a tag act on the
    // other. A mail's sender or subject must do neither: the three markup
    // characters go as their full-width forms, which read the same.
    const auto plain = [](QString text) {
        return text.replace(QLatin1Char('&'), QChar(0xFF06))
            .replace(QLatin1Char('<'), QChar(0xFF1C))
            .replace(QLatin1Char('>'), QChar(0xFF1E));
    };
    call << QStringLiteral("オルベリン") << uint(0) << QStringLiteral("vestrel") << summary
         << plain(body) << QStringList() << QVariantMap() << int(-1);
    // Sent without waiting for the reply: a slow or missing service must not
    // hold up a check.
    bus.send(call);
}

}  // namespace desktop
