/*
 * Emits wokeUp when logind reports on the system bus that the machine has woken, or when network
 * reachability turns to online after being anything else. The constructor connects both sources.
 * online_ is the only state: the last reachability seen, and it starts as online. The
 * PrepareForSleep slot reacts only to the wake half of logind's signal.
 */
#include "platform/WakeWatcher.h"

#include <QDBusConnection>
#include <QNetworkInformation>

WakeWatcher::WakeWatcher(QObject* parent) : QObject(parent) {
    // The result of connect is not checked, so with no system bus or no logind this source just
    // stays silent.
    QDBusConnection::systemBus().connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(PrepareForSleep(bool)));
    // The reachability source is used only if a back end with the Reachability feature loads;
    // otherwise online_ keeps its default and never changes.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        auto* network = QNetworkInformation::instance();
        // Seeded from the current state, so a start while offline followed by a return to online
        // counts as a wake.
        online_ = network->reachability() == QNetworkInformation::Reachability::Online;
        connect(network, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    const bool online = reachability == QNetworkInformation::Reachability::Online;
                    // Only the change from not online to online fires: a repeated Online report,
                    // or a drop to offline, emits nothing.
                    if (online && !online_) {
                        emit wokeUp();
                    }
                    online_ = online;
                });
    }
}

// True as the machine goes to sleep, false as it wakes.
void WakeWatcher::PrepareForSleep(bool starting) {
    // Going to sleep (true) is ignored; only the wake is reported.
    if (!starting) {
        emit wokeUp();
    }
}
