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

private:
    void Stop();

    QProcess daemon_;
};

}  // namespace keyringtest
