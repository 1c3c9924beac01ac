#include "tests/keyring/GnomeKeyring.h"

#include <stdexcept>

#include "tests/keyring/PrivateBus.h"

namespace keyringtest {

GnomeKeyring::GnomeKeyring() {
    daemon_.setProcessChannelMode(QProcess::ForwardedChannels);
    // --foreground keeps it our child (stopped with the test); --unlock reads
    // the login keyring's password up to the end of its input and makes the
    // keyring when there is none. --start would look for a running daemon
    // instead, and does not go with --unlock.
    daemon_.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                   QStringLiteral("--unlock")});
    if (!daemon_.waitForStarted(10'000)) {
        throw std::runtime_error("gnome-keyring-daemon did not start: " +
                                 daemon_.errorString().toStdString());
    }
    // QProcess writes from the event loop, which does not run here.
    daemon_.write("test-login-password");
    daemon_.waitForBytesWritten(10'000);
    daemon_.closeWriteChannel();
    if (!PrivateBus::WaitForName(QString::fromLatin1(kName), 15'000)) {
        Stop();
        throw std::runtime_error("gnome-keyring-daemon did not come onto the bus");
    }
}

GnomeKeyring::~GnomeKeyring() {
    Stop();
}

void GnomeKeyring::Stop() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(5'000)) {
        daemon_.kill();
        daemon_.waitForFinished(5'000);
    }
}

}  // namespace keyringtest
