#pragma once

#include <QTemporaryDir>

namespace keyringtest {

// A home of the test's own for this process and the programs it starts:
// HOME and the XDG directories point into a fresh directory, removed at the
// end, so that no keyring or settings file of the machine's user is touched.
class TempHome {
public:
    TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    [[nodiscard]] QString Path() const { return dir_.path(); }
    // Where a program keeps its data (XDG_DATA_HOME): GNOME Keyring's files.
    [[nodiscard]] QString DataPath() const;
    // Whether any file in the home holds `bytes` (a secret kept in the clear).
    [[nodiscard]] bool AnyFileHolds(const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
};

}  // namespace keyringtest
