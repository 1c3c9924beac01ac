// Starting with the session: a box on the mail settings page that writes or
// removes the desktop's autostart entry for this program and this data
// directory.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>

#include <cstdlib>
#include <filesystem>

#include "app/ControlPlacement.h"
#include "app/VestrelMain.h"
#include "core/files/AtomicFile.h"
#include "core/settings/AutostartEntry.h"
#include "platform/MessageBox.h"

namespace {

std::filesystem::path EntryPath() {
    return AutostartEntryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

}  // namespace

void TfrmVestrelMain::ConnectAutostartBox() {
    // The entry is the setting: the box shows whether it is there.
    std::error_code ignored;
    chkAutostart->setChecked(std::filesystem::exists(EntryPath(), ignored));
    // Only the user's click writes: loading the state above does not.
    connect(chkAutostart, &QCheckBox::clicked, this, [this](bool on) { AutostartClicked(on); });
}

void TfrmVestrelMain::AutostartClicked(bool on) {
    const auto path = EntryPath();
    try {
        if (on) {
            std::filesystem::create_directories(path.parent_path());
            const QByteArray program = QCoreApplication::applicationFilePath().toUtf8();
            const QByteArray directory = QDir::currentPath().toUtf8();
            core::WriteFileAtomically(
                path, AutostartEntryText(program.toStdString(), directory.toStdString()));
        } else {
            std::filesystem::remove(path);
        }
    } catch (const std::exception& error) {
        chkAutostart->setChecked(!on);
        msgbox::Error(this, QStringLiteral("自動起動の設定を変更できませんでした: ") +
                                QString::fromStdString(error.what()));
    }
}
