#pragma once

#include <QProcess>
#include <QString>

namespace keyringtest {

// A session bus of the test's own: a dbus-daemon whose configuration starts
// only the services that the test allows (none of the machine's .service
// files, so no keyring starts behind the test's back). Its address goes to
// DBUS_SESSION_BUS_ADDRESS, so make it before anything in the process
// connects to a session bus.
class PrivateBus {
public:
    // `dir` holds the configuration and the allowed services' files.
    explicit PrivateBus(const QString& dir);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Lets the bus start `program` when a message goes to `name`, as a
    // desktop's .service files do; a program that exits at once makes every
    // such message fail.
    void AllowStarting(const QString& name, const QString& program);
    void ForbidStarting(const QString& name);

    // Whether `name` is on the bus (or gone from it), within `milliseconds`.
    [[nodiscard]] static bool WaitForName(const QString& name, int milliseconds);
    [[nodiscard]] static bool WaitForNameGone(const QString& name, int milliseconds);

private:
    void ReloadServices();

    QString serviceDir_;
    QProcess daemon_;
};

}  // namespace keyringtest
