#include "tests/keyring/GnomeKeyring.h"

#include <stdexcept>

#include "tests/keyring/PrivateBus.h"

namespace keyringtest {

GnomeKeyring::GnomeKeyring() {
    Start(true);
}

GnomeKeyring::~GnomeKeyring() {
    Stop();
}

void GnomeKeyring::Store(const QString& service, const QString& account, const QByteArray& secret) {
    QProcess store;
    store.setProcessChannelMode(QProcess::ForwardedChannels);
    store.start(QStringLiteral("secret-tool"),
                {QStringLiteral("store"), QStringLiteral("--label=") + account,
                 QStringLiteral("server"), service, QStringLiteral("user"), account});
    store.write(secret);
    store.waitForBytesWritten(10'000);
    store.closeWriteChannel();
    if (!store.waitForFinished(10'000) || store.exitCode() != 0) {
        throw std::runtime_error("secret-tool could not store " + account.toStdString());
    }
}

void GnomeKeyring::Relock() {
    Stop();
    if (!PrivateBus::WaitForNameGone(QString::fromLatin1(kName), 10'000)) {
        throw std::runtime_error("gnome-keyring-daemon stayed on the bus");
    }
    Start(false);
}

void GnomeKeyring::Start(bool unlock) {
    daemon_.setProcessChannelMode(QProcess::ForwardedChannels);
    // --foreground keeps it our child (stopped with the test); --unlock reads
    // the login keyring's password up to the end of its input and makes the
    // keyring when there is none. --start would look for a running daemon
    // instead, and does not go with --unlock.
    QStringList arguments = {QStringLiteral("--foreground"),
                             QStringLiteral("--components=secrets")};
    if (unlock) {
        arguments << QStringLiteral("--unlock");
    }
    daemon_.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!daemon_.waitForStarted(10'000)) {
        throw std::runtime_error("gnome-keyring-daemon did not start: " +
                                 daemon_.errorString().toStdString());
    }
    if (unlock) {
        // QProcess writes from the event loop, which does not run here.
        daemon_.write("test-login-password");
        daemon_.waitForBytesWritten(10'000);
    }
    daemon_.closeWriteChannel();
    if (!PrivateBus::WaitForName(QString::fromLatin1(kName), 15'000)) {
        Stop();
        throw std::runtime_error("gnome-keyring-daemon did not come onto the bus");
    }
}

void GnomeKeyring::Stop() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(5'000)) {
        daemon_.kill();
        daemon_.waitForFinished(5'000);
    }
}

}  // namespace keyringtest
