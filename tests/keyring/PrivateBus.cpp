/*
 * Starts a dbus-daemon of its own from a configuration written into `dir`, reads the bus address
 * from the daemon's standard output and puts it into DBUS_SESSION_BUS_ADDRESS.
 * QDBusConnection::sessionBus() reads that variable when it first connects, so ReloadServices and
 * WaitForOwner reach this daemon only if nothing in the process connected earlier. AllowStarting
 * and ForbidStarting write or remove one .service file in the service directory and then make the
 * bus reread its configuration, so the change holds for the very next message. The destructor
 * kills the daemon.
 */
#include "tests/keyring/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <stdexcept>

namespace keyringtest {

namespace {

// A session bus that anyone on the machine's user may use, with services
// started only from `serviceDir`.
QString Configuration(const QString& serviceDir) {
    // %1 is the system temporary directory, where the daemon makes its socket; %2 is the only
    // service directory the configuration names, so only files written there can start a program.
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:tmpdir=%1</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <servicedir>%2</servicedir>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n")
        .arg(QDir::tempPath(), serviceDir);
}

void WriteFile(const QString& path, const QString& text) {
    QFile file(path);
    // Truncate makes a rewritten service file replace the old text rather than keep a tail of it;
    // write returns -1 on failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// Checks every 20 ms until the name's registration equals `owned`; for example, 1000 ms gives
// about 50 checks. With no bus interface, it returns false at once.
bool WaitForOwner(const QString& name, bool owned, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    auto* bus = QDBusConnection::sessionBus().interface();
    while (bus != nullptr && !deadline.hasExpired()) {
        if (bus->isServiceRegistered(name).value() == owned) {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

QString ServiceFile(const QString& dir, const QString& name) {
    return QDir(dir).filePath(name + QStringLiteral(".service"));
}

}  // namespace

PrivateBus::PrivateBus(const QString& dir)
    : serviceDir_(QDir(dir).filePath(QStringLiteral("services"))) {
    if (!QDir().mkpath(serviceDir_)) {
        throw std::runtime_error("cannot make " + serviceDir_.toStdString());
    }
    const QString config = QDir(dir).filePath(QStringLiteral("bus.conf"));
    WriteFile(config, Configuration(serviceDir_));
    // The daemon's errors go to the test's own stderr, and its stdout stays free for the address
    // line.
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --nofork keeps the daemon as this QProcess's child, so the destructor's kill reaches it;
    // --print-address=1 writes the address to standard output.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    // The wait is up to 10 s for the start and up to another 10 s for the first output.
    if (!daemon_.waitForStarted(10'000) || !daemon_.waitForReadyRead(10'000)) {
        throw std::runtime_error("dbus-daemon did not start: " +
                                 daemon_.errorString().toStdString());
    }
    // The first line is the address; trimmed() drops its newline.
    const QByteArray address = daemon_.readLine().trimmed();
    if (address.isEmpty()) {
        throw std::runtime_error("dbus-daemon gave no address");
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

PrivateBus::~PrivateBus() {
    // The daemon is killed outright, then reaped within 5 s.
    daemon_.kill();
    daemon_.waitForFinished(5'000);
}

void PrivateBus::AllowStarting(const QString& name, const QString& program) {
    // For example, AllowStarting("org.freedesktop.secrets", "/bin/false") writes a file with
    // Name=org.freedesktop.secrets and Exec=/bin/false.
    WriteFile(ServiceFile(serviceDir_, name),
              QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, program));
    ReloadServices();
}

void PrivateBus::ForbidStarting(const QString& name) {
    // The result of remove is ignored, so forbidding a name that was never allowed still just
    // reloads.
    QFile::remove(ServiceFile(serviceDir_, name));
    ReloadServices();
}

// The bus reads its service files again at once, rather than when it notices.
void PrivateBus::ReloadServices() {
    // This is a blocking call on the session bus, and an error reply becomes an exception.
    const auto reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        throw std::runtime_error("the bus did not reload: " + reply.errorMessage().toStdString());
    }
}

bool PrivateBus::WaitForName(const QString& name, int milliseconds) {
    return WaitForOwner(name, true, milliseconds);
}

bool PrivateBus::WaitForNameGone(const QString& name, int milliseconds) {
    return WaitForOwner(name, false, milliseconds);
}

}  // namespace keyringtest
