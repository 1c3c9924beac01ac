#pragma once

#include <QProcess>
#include <QString>

namespace keyringtest {

// GNOME Keyring's Secret Service (org.freedesktop.secrets) on the session
// bus, run from the test: its login keyring is made in XDG_DATA_HOME (give
// the process a TempHome first) from a password on its standard input and
// left unlocked, as a desktop login does, so no prompt is ever needed.
class GnomeKeyring {
public:
    static constexpr const char* kName = "org.freedesktop.secrets";

    GnomeKeyring();
    ~GnomeKeyring();
    GnomeKeyring(const GnomeKeyring&) = delete;
    GnomeKeyring& operator=(const GnomeKeyring&) = delete;

    // Keeps `secret` for `account` under `service` as QtKeychain does
    // (attributes "server" and "user"), through secret-tool, so that the test
    // process itself has not used the keyring yet.
    void Store(const QString& service, const QString& account, const QByteArray& secret);
    // Starts the daemon again without the password: the login keyring stays
    // locked, and no one is there to ask for its password.
    void Relock();

private:
    void Start(bool unlock);
    void Stop();

    QProcess daemon_;
};

}  // namespace keyringtest
