/*
 * Acts as a Secret Service that never answers: it registers itself for the secrets path and every
 * path under it, then takes the name on this process's session bus connection. handleMessage keeps
 * each message in held_ until Release, which answers all held messages with an error; messages
 * that come after Release get the error at once. The destructor gives up the name before the
 * object tree.
 */
#include "tests/keyring/SilentKeyring.h"

#include <QDBusConnection>

#include <stdexcept>

namespace keyringtest {

namespace {

const QString kName = QStringLiteral("org.freedesktop.secrets");
const QString kPath = QStringLiteral("/org/freedesktop/secrets");

void Refuse(const QDBusMessage& call) {
    QDBusConnection::sessionBus().send(
        call.createErrorReply(QDBusError::NoReply, QStringLiteral("the keyring gave up")));
}

}  // namespace

SilentKeyring::SilentKeyring() {
    auto bus = QDBusConnection::sessionBus();
    // The object is in place before the name is taken, so a call that reaches the name already has
    // a handler.
    if (!bus.registerVirtualObject(kPath, this, QDBusConnection::SubPath) ||
        !bus.registerService(kName)) {
        throw std::runtime_error("cannot take " + kName.toStdString() + " on the bus");
    }
}

SilentKeyring::~SilentKeyring() {
    auto bus = QDBusConnection::sessionBus();
    bus.unregisterService(kName);
    bus.unregisterObject(kPath, QDBusConnection::UnregisterTree);
}

void SilentKeyring::Release() {
    released_ = true;
    for (const auto& call : held_) {
        Refuse(call);
    }
    // Clearing the list means a second Release has nothing left to answer.
    held_.clear();
}

// Nothing to show: a hung service would not answer this either.
QString SilentKeyring::introspect(const QString&) const {
    return {};
}

bool SilentKeyring::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (released_) {
        Refuse(message);
    } else {
        held_.push_back(message);
    }
    // Returning true marks every message as handled, so Qt sends no reply of its own.
    return true;
}

}  // namespace keyringtest
