// The working directories of bench_mailboxes, written with the program's own
// file functions so that the window reads them as it reads a user's.

#include <filesystem>
#include <string>
#include <vector>

#include "bench/app/MailboxesBench.h"
#include "core/files/LineFile.h"
#include "core/files/ProfileFile.h"
#include "core/pass/ConditionLayout.h"
#include "core/secrets/PasswordFile.h"
#include "core/settings/ConditionFile.h"
#include "core/settings/DataFiles.h"
#include "core/settings/MailboxFiles.h"
#include "core/settings/MailboxSettings.h"
#include "jtext/charset.h"

namespace {

namespace fs = std::filesystem;

// Converts UTF-8 text to CP932 and puts "?" for any character that has no mapping, so keywords and
// keys are stored in the encoding the program's own files use.
std::string Sjis(const std::string& utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "CP932", "?");
}

// Builds one mailbox's settings: POP3 at the account's own host and port, with the SMTP server,
// first destination and interval shared from the layout. Encryption, SMTP authentication and the
// keyring are all off.
MailSettings SettingsOf(const BenchDirectory& layout, const BenchAccount& account) {
    MailSettings mail;
    mail.pop3Server = account.host;
    mail.pop3Port = account.port;
    mail.pop3Security = ConnectionSecurity::None;
    mail.userId = account.user;
    mail.smtpServer = layout.smtpHost;
    mail.smtpPort = layout.smtpPort;
    mail.smtpSecurity = ConnectionSecurity::None;
    mail.smtpAuth = false;
    mail.mailAddress = "watch@example.jp";
    mail.destinations[0] = layout.destination;
    mail.intervalMinutes = layout.intervalMinutes;
    mail.notifyBy = NotifyBy::Mail;
    mail.useKeyring = false;
    return mail;
}

// Keys as a check writes them: the date, the time and the subject.
std::vector<std::string> ProcessedKeys(int count, int mailboxId) {
    // For i = 0 in mailbox 1, the key is "2026121509" + "1000" + subject + "1-0" + number. The
    // term 1000 + i % 9000 always stays four digits, so from i = 9000 the time part repeats and
    // the mailbox id and index keep keys apart.
    const std::string subject = Sjis("月次報告書の送付について 第");
    const std::string number = Sjis("号");
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        keys.push_back("2026121509" + std::to_string(1000 + i % 9000) + subject +
                       std::to_string(mailboxId) + "-" + std::to_string(i) + number);
    }
    return keys;
}

// A single condition row: the bench keyword in CP932, matched against the subject, with the notify
// action.
void WriteConditions() {
    ConditionCells row;
    row[kKeywordCol] = Sjis(kBenchKeyword);
    row[kSubjectCol] = std::string(condition_text::kMark);
    row[kActionCol] = std::string(condition_text::kNotify);
    core::WriteLineFile(kConditionFileName, ConditionLinesOf({row}));
}

void WriteHere(const BenchDirectory& layout) {
    std::vector<MailboxEntry> entries;
    for (std::size_t i = 0; i < layout.accounts.size(); ++i) {
        // Ids run consecutively from kFirstMailboxId in account order.
        const int id = int(i) + kFirstMailboxId;
        // The first is unnamed when alone, as in a directory of one mailbox.
        const std::string name = layout.accounts.size() > 1 ? "box" + std::to_string(id) : "";
        entries.push_back({id, name, SettingsOf(layout, layout.accounts[i])});
        const MailboxFiles files = FilesOfMailbox(id);
        // The mailbox's directory is prepared before its password and send list are written into
        // it.
        PrepareMailboxDirectory(files);
        (void)core::WritePasswordFile(files.password, core::PasswordFileKey{}, layout.password);
        // The send list starts with the processed keys, which the start-up probe requires to be
        // non-empty.
        core::WriteLineFile(files.sendList, ProcessedKeys(layout.processedKeys, id));
    }
    // The settings and condition files go to the current directory, which WriteBenchDirectory has
    // set to the target.
    core::ProfileFile profile;
    WriteMailboxes(profile, entries);
    profile.Save(std::string(kSettingsFileName));
    WriteConditions();
}

}  // namespace

void WriteBenchDirectory(const fs::path& dir, const BenchDirectory& layout) {
    fs::create_directories(dir);
    // Only the owner gets access to the directory, which holds the password files.
    fs::permissions(dir, fs::perms::owner_all);
    const fs::path before = fs::current_path();
    // Every write uses relative names, so the target becomes the current directory, and the old
    // one is restored after both success and an exception.
    fs::current_path(dir);
    try {
        WriteHere(layout);
    } catch (...) {
        fs::current_path(before);
        throw;
    }
    fs::current_path(before);
}
