// Settings and data files: loading at start, saving at close and after each
// check pass, initialising the processed-message list, the password cipher.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "app/JobLogBytes.h"
#include "app/SettingsPage.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/files/AtomicFile.h"
#include "core/files/LineFile.h"
#include "core/files/ProfileFile.h"
#include "core/secrets/PasswordFile.h"
#include "core/settings/ConditionFile.h"
#include "core/settings/SettingsFile.h"
#include "platform/LogView.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"

namespace {

const QString kTitle = QStringLiteral("オルベリン");

std::filesystem::path PathOf(std::string_view name) {
    return std::filesystem::path(name);
}

}  // namespace

// Loading (the steps in their order). A file that is missing leaves the reset
// state; one that exists but cannot be read is named in an error box, the
// other steps still run, and the file is not written over at close unless
// what it holds was changed (DataFiles.unread).
void TfrmVestrelMain::Read_Ini() {
    DataFiles = DataFileState{};
    ReadSettingsFile();
    // The job log first: reading it replaces the view, and a keyring that
    // cannot be read says so in the log.
    ReadJobLogFile();
    ReadSecrets();
    ReadConditionFile();
    // Step 10, with the deletions and copies still to do and the examined
    // messages, for each mailbox.
    bool manyKeys = false;
    for (auto& mailbox : mailboxes_) {
        mailbox->watch.ReadLists(
            [this](const core::FileError& error) { msgbox::Error(this, sjis::ErrorText(error)); });
        manyKeys = manyKeys || mailbox->watch.SendList().Size() > kSendListWarningLimit;
    }
    // Step 11.
    if (manyKeys) {
        msgbox::Plain(
            this, kTitle,
            QStringLiteral("処理済情報が5000件を超えています.\r"
                           "レスポンスに影響しますので、通常のメーラーでメールの受信を行い\r"
                           "初期化することをお勧めします."));
    }
}

// Steps 1 to 6, and the settings beyond the page, which the password needs.
void TfrmVestrelMain::ReadSettingsFile() {
    // A new installation starts with secured connections; a file written
    // before they existed keeps its plain ones.
    std::error_code ignored;
    const bool newInstallation = !std::filesystem::exists(PathOf(kSettingsFileName), ignored);
    core::ProfileFile profile;
    try {
        profile = core::ProfileFile::Load(PathOf(kSettingsFileName));
    } catch (const core::FileError& error) {
        msgbox::Error(this, sjis::ErrorText(error));
        DataFiles.unread.Remember(kSettingsFileName, MailSettingsFileText(MailSettings{}));
    }
    std::vector<MailboxEntry> entries =
        newInstallation
            ? std::vector<MailboxEntry>{{kFirstMailboxId, {}, NewInstallationSettings()}}
            : ReadMailboxes(profile);
    auto extra = ReadExtraSettings(profile);
    Extra = std::move(extra.values);
    UseMailboxes(std::move(entries), profile);
    for (const auto& problem : extra.problems) {
        msgbox::Error(this, QString::fromStdString(problem));
    }
}

// Step 8.
void TfrmVestrelMain::ReadJobLogFile() {
    try {
        if (const auto bytes = core::ReadFileIfExists(PathOf(kJobLogFileName))) {
            reLog->clear();
            reLog->setPlainText(job_log::ViewTextOf(*bytes));
        }
    } catch (const core::FileError& error) {
        msgbox::Error(this, sjis::ErrorText(error));
        DataFiles.unread.Remember(kJobLogFileName, job_log::FileBytesOf(*reLog));
    }
    DataFiles.savedLogCharacters = reLog->characterCount();
    DataFiles.savedLogLines = reLog->blockCount();
}

// Step 9.
void TfrmVestrelMain::ReadConditionFile() {
    JokenCount = 0;
    try {
        if (const auto lines = core::ReadLineFile(PathOf(kConditionFileName))) {
            for (const auto& cells : ConditionRowsOf(*lines)) {
                ++JokenCount;
                for (std::size_t col = 0; col < cells.size(); ++col) {
                    sgeJokenItiran->setCells(static_cast<int>(col), JokenCount,
                                             ShownText(cells[col]));
                }
            }
        }
    } catch (const core::FileError& error) {
        msgbox::Error(this, sjis::ErrorText(error));
        DataFiles.unread.Remember(kConditionFileName, "");
    }
}

// Saving (the steps in their order). Every file is replaced atomically; an
// error ends the save at its step and the later files keep their content.
void TfrmVestrelMain::Save_Ini() {
    SaveSettingsFile();
    SaveSecrets();
    SaveJobLogFile();
    SaveConditionFile();
    for (auto& mailbox : mailboxes_) {
        mailbox->watch.SaveSendList();
        mailbox->watch.SaveExamined();
    }
}

// The first mailbox stays the same object (what it remembers goes on); the
// further ones are made anew.
void TfrmVestrelMain::UseMailboxes(std::vector<MailboxEntry> entries,
                                   const core::ProfileFile& profile) {
    mailboxes_.resize(1);
    First().entry = std::move(entries.front());
    for (std::size_t i = 1; i < entries.size(); ++i) {
        AddWatchedMailbox(std::move(entries[i]));
    }
    for (auto& mailbox : mailboxes_) {
        mailbox->watch.Apply(mailbox->entry.mail, Extra, profile);
    }
    shown_ = 0;
    NameTheWatches();
    ShowPage();
}

// Steps 1 to 5: the file is read again so that every line the program does
// not write (comments, other sections, the extra keys) is kept.
void TfrmVestrelMain::SaveSettingsFile() {
    TakePage();
    std::vector<MailboxEntry> entries = MailboxEntries();
    for (MailboxEntry& entry : entries) {
        MailSettings& settings = entry.mail;
        // The passwords go to their own files.
        settings.password.clear();
        settings.smtpPassword.clear();
        settings.oauthClientSecret.clear();
        // A field without a usable port keeps the mode's usual one in the
        // file; monitoring does not start with it.
        if (settings.pop3Port == 0) {
            settings.pop3Port = UsualPort(MailService::Pop3, settings.pop3Security);
        }
        if (settings.smtpPort == 0) {
            settings.smtpPort = UsualPort(MailService::Smtp, settings.smtpSecurity);
        }
    }
    if (entries.size() == 1 &&
        !DataFiles.unread.MayWrite(kSettingsFileName, MailSettingsFileText(entries[0].mail))) {
        return;
    }
    core::ProfileFile profile;
    try {
        profile = core::ProfileFile::Load(PathOf(kSettingsFileName));
    } catch (const core::FileError&) {
        // What the file held could not be read at start either; the settings
        // the user changed since then win over it.
        if (!DataFiles.unread.IsHeld(kSettingsFileName)) {
            throw;
        }
    }
    WriteMailboxes(profile, entries);
    profile.Save(PathOf(kSettingsFileName));
    DataFiles.unread.Written(kSettingsFileName);
}

// Step 7.
void TfrmVestrelMain::SaveJobLogFile() {
    const std::string bytes = job_log::FileBytesOf(*reLog);
    if (DataFiles.unread.MayWrite(kJobLogFileName, bytes)) {
        core::WriteFileAtomically(PathOf(kJobLogFileName), bytes);
        DataFiles.unread.Written(kJobLogFileName);
    }
    DataFiles.savedLogCharacters = reLog->characterCount();
    DataFiles.savedLogLines = reLog->blockCount();
}

// Step 8.
void TfrmVestrelMain::SaveConditionFile() {
    const std::string bytes = core::JoinLines(ConditionLinesOf(ConditionRows()));
    if (DataFiles.unread.MayWrite(kConditionFileName, bytes)) {
        core::WriteFileAtomically(PathOf(kConditionFileName), bytes);
        DataFiles.unread.Written(kConditionFileName);
    }
}

// The processed-message list goes first: it is what prevents a second
// action.
void TfrmVestrelMain::SaveAfterPass() {
    for (auto& mailbox : mailboxes_) {
        mailbox->watch.SaveAfterCheck();
    }
    SaveLogIfChanged();
}

void TfrmVestrelMain::SaveLogIfChanged() {
    if (reLog->characterCount() != DataFiles.savedLogCharacters ||
        reLog->blockCount() != DataFiles.savedLogLines) {
        SaveJobLogFile();
    }
}

void TfrmVestrelMain::b2Click() {
    if (!msgbox::WarningQuestion(
            this, QStringLiteral("処理済情報を削除します.\r"
                                 "条件に一致する処理済のメールがサーバーに残っている場合\r"
                                 "再度、通知または転送の対象となります."))) {
        return;
    }
    for (auto& mailbox : mailboxes_) {
        mailbox->watch.ClearHandled();
    }
    msgbox::Plain(this, kTitle, QStringLiteral("初期化完了"));
}

std::string TfrmVestrelMain::Encode(const std::string& text) {
    return core::EncodePassword(text, Extra.passwordFileKey);
}

std::string TfrmVestrelMain::Decode(const std::string& data) {
    return core::DecodePassword(data, Extra.passwordFileKey);
}

settings_page::ShowText TfrmVestrelMain::ShownTextInto() {
    return [this](QLineEdit* field, const std::string& bytes) { ShowText(field, bytes); };
}

// Shows Shift_JIS bytes in a field; bytes that its Unicode text would not
// give back are remembered, so that an untouched field saves them as read.
void TfrmVestrelMain::ShowText(QLineEdit* field, const std::string& bytes) {
    field->setText(ShownText(bytes));
}

QString TfrmVestrelMain::ShownText(const std::string& bytes) {
    QString shown = sjis::ToUnicode(bytes);
    if (sjis::FromUnicodeOrGeta(shown) != bytes) {
        DataFiles.loaded.Remember(shown.toStdString(), bytes);
    }
    return shown;
}

std::string TfrmVestrelMain::StoredText(const QLineEdit* field) const {
    if (const auto* bytes = DataFiles.loaded.Find(field->text().toStdString())) {
        return *bytes;
    }
    return TextOf(field);
}

// Condition cells were checked when they were added; a cell that still cannot
// be stored came from the file and is saved as read.
std::string TfrmVestrelMain::StoredCell(const QString& cell) const {
    if (const auto* bytes = DataFiles.loaded.Find(cell.toStdString())) {
        return *bytes;
    }
    return sjis::FromUnicodeOrGeta(cell);
}
