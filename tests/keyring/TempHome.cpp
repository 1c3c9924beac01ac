/*
 * Builds the temporary home inside the QTemporaryDir member, which exists before the constructor
 * body runs and removes itself with the object. The constructor makes each subdirectory and points
 * HOME and the XDG variables at it. Programs started afterwards inherit these variables.
 * AnyFileHolds reads every file under the home, hidden files included, through all subdirectories.
 */
#include "tests/keyring/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <stdexcept>

namespace keyringtest {

namespace {

QString MakeDirectory(const QString& path) {
    if (!QDir().mkpath(path)) {
        throw std::runtime_error("cannot make " + path.toStdString());
    }
    return path;
}

}  // namespace

TempHome::TempHome() {
    // Nothing is set in the environment unless the temporary directory exists.
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot make a temporary home");
    }
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_DATA_HOME", MakeDirectory(DataPath()).toUtf8());
    qputenv("XDG_CONFIG_HOME", MakeDirectory(dir_.filePath(QStringLiteral("config"))).toUtf8());
    qputenv("XDG_CACHE_HOME", MakeDirectory(dir_.filePath(QStringLiteral("cache"))).toUtf8());
    // GNOME Keyring puts its control socket here; it must be the owner's alone.
    const QString runtime = MakeDirectory(dir_.filePath(QStringLiteral("runtime")));
    // This sets mode 0700; the result of setPermissions is not checked.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

QString TempHome::DataPath() const {
    return dir_.filePath(QStringLiteral("data"));
}

bool TempHome::AnyFileHolds(const QByteArray& bytes) const {
    QDirIterator files(dir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be opened is skipped, and each file is read whole, so bytes anywhere
        // in it count.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes)) {
            return true;
        }
    }
    return false;
}

}  // namespace keyringtest
