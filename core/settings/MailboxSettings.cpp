/*
 * Reads and writes the list of mailboxes in the settings file, checks their names and makes new
 * entries. The first mailbox lives in the main settings section, and each further one in a section
 * named from the prefix and its id. ReadMailboxes returns the first mailbox and then the further
 * ones in ascending id order. WriteMailboxes requires a list whose first entry has id 1 and whose
 * other ids are distinct and above 1, and it erases sections of mailboxes no longer in the list.
 * NewMailbox and MailboxNameProblem use the same list to choose an unused id and name and to
 * refuse names that cannot be used.
 */
#include "core/settings/MailboxSettings.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "core/files/ProfileFile.h"
#include "core/settings/MailboxFiles.h"
#include "core/settings/SettingsFile.h"
#include "core/settings/SettingsKeys.h"
#include "jtext/ascii.h"
#include "jtext/sjis_lead_byte.h"

namespace {

constexpr std::string_view kSectionPrefix = "MAILBOX";
// "メールボックス" in Shift_JIS: the default name before its number.
constexpr std::string_view kDefaultNamePrefix =
    "\x83\x81\x81\x5B\x83\x8B\x83\x7B\x83\x62\x83\x4E\x83\x58";
// Ids of five digits at most: no file has more mailboxes, and the number
// cannot overflow.
constexpr std::size_t kMaxIdDigits = 5;

// The id of a further mailbox's section, or nothing for any other section.
std::optional<int> FurtherIdOf(std::string_view section) {
    // The prefix matches without ASCII case, and the section must be longer than it, so at least
    // one character follows.
    if (section.size() <= kSectionPrefix.size() ||
        jtext::AsciiLower(section.substr(0, kSectionPrefix.size())) !=
            jtext::AsciiLower(kSectionPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = section.substr(kSectionPrefix.size());
    // The length check above makes `digits` non-empty. A leading zero is refused so "MAILBOX02" is
    // not a second spelling of id 2. Five digits at most keep the value at or below 99999, so
    // std::stoi cannot go out of range.
    if (digits.size() > kMaxIdDigits || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int id = std::stoi(std::string(digits));
    // "MAILBOX1" parses to 1 but gives nothing, because the first mailbox reads and writes the
    // main section.
    return id > kFirstMailboxId ? std::optional<int>(id) : std::nullopt;
}

void CheckList(const std::vector<MailboxEntry>& mailboxes) {
    // The order of the further entries is not checked, only that their ids are above 1 and unique.
    if (mailboxes.empty() || mailboxes.front().id != kFirstMailboxId) {
        throw std::invalid_argument("最初のメールボックスがありません.");
    }
    std::set<int> ids;
    for (std::size_t i = 1; i < mailboxes.size(); ++i) {
        const int id = mailboxes[i].id;
        if (id <= kFirstMailboxId || !ids.insert(id).second) {
            throw std::invalid_argument("メールボックスの番号 " + std::to_string(id) +
                                        " は使えません.");
        }
    }
}

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// A control character, or "[" or "]" outside a double-byte character (the
// second byte of "ー" is "[").
std::optional<std::string> ForbiddenByte(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // A lead byte takes the next byte with it, so a trail byte equal to '[' or ']' is not
        // refused. A lead byte in the last position is checked as a single byte.
        if (jtext::IsSjisLeadByte(name[i]) && i + 1 < name.size()) {
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            return "メールボックスの名前にタブや改行などの制御文字は使えません.";
        } else if (byte == '[' || byte == ']') {
            return "メールボックスの名前に「[」「]」は使えません.";
        }
    }
    return std::nullopt;
}

bool NameTaken(std::string_view name, int id, const std::vector<MailboxEntry>& mailboxes) {
    return std::any_of(mailboxes.begin(), mailboxes.end(), [&](const MailboxEntry& other) {
        return other.id != id && other.name == name;
    });
}

}  // namespace

std::string MailboxSectionOf(int id) {
    return id == kFirstMailboxId ? std::string(kSettingsSection)
                                 : std::string(kSectionPrefix) + std::to_string(id);
}

std::vector<MailboxEntry> ReadMailboxes(const core::ProfileFile& profile) {
    std::vector<MailboxEntry> mailboxes;
    // A first mailbox without a name key gets an empty name.
    mailboxes.push_back({kFirstMailboxId, profile.ReadString(kSettingsSection, kMailboxNameKey, ""),
                         ReadMailSettings(profile)});
    // The set sorts ids in ascending order and merges sections that differ only in case, such as
    // "MAILBOX2" and "mailbox2". Each id is then read once, under MailboxSectionOf's spelling.
    std::set<int> ids;
    for (const auto& section : profile.SectionNames()) {
        if (const auto id = FurtherIdOf(section)) {
            ids.insert(*id);
        }
    }
    for (const int id : ids) {
        const std::string section = MailboxSectionOf(id);
        mailboxes.push_back({id, profile.ReadString(section, kMailboxNameKey, ""),
                             ReadMailSettings(profile, section)});
    }
    return mailboxes;
}

void WriteMailboxes(core::ProfileFile& profile, const std::vector<MailboxEntry>& mailboxes) {
    CheckList(mailboxes);
    const MailboxEntry& first = mailboxes.front();
    WriteMailSettings(profile, first.mail);
    // A default that an empty name cannot equal tells a missing key from an empty one. A first
    // mailbox that has no name and never had the key therefore adds none to the file.
    constexpr std::string_view kAbsent = "\x01";
    if (!first.name.empty() ||
        profile.ReadString(kSettingsSection, kMailboxNameKey, kAbsent) != kAbsent) {
        profile.WriteString(kSettingsSection, kMailboxNameKey, first.name);
    }
    std::set<int> kept;
    for (std::size_t i = 1; i < mailboxes.size(); ++i) {
        const std::string section = MailboxSectionOf(mailboxes[i].id);
        profile.WriteString(section, kMailboxNameKey, mailboxes[i].name);
        WriteMailSettings(profile, mailboxes[i].mail, section);
        kept.insert(mailboxes[i].id);
    }
    // Sections whose id is not in the list are erased after the writes, so a removed mailbox's
    // settings go. EraseSection's result is ignored.
    for (const auto& section : profile.SectionNames()) {
        if (const auto id = FurtherIdOf(section); id && !kept.contains(*id)) {
            (void)profile.EraseSection(section);
        }
    }
}

// The id becomes one above the largest id in the list, unless MailboxEntry's default id is larger.
// With ids 1, 2 and 5 the new id is at least 6.
MailboxEntry NewMailbox(const std::vector<MailboxEntry>& mailboxes) {
    MailboxEntry entry;
    for (const auto& mailbox : mailboxes) {
        entry.id = std::max(entry.id, mailbox.id + 1);
    }
    // Naming starts from the new id and counts up until no other entry uses the name: the prefix
    // plus 6, then plus 7 if that is taken.
    for (int number = entry.id; entry.name.empty() || NameTaken(entry.name, entry.id, mailboxes);
         ++number) {
        entry.name = std::string(kDefaultNamePrefix) + std::to_string(number);
    }
    // New-installation defaults come first, then the settings the first mailbox shares with the
    // others.
    entry.mail = NewInstallationSettings();
    if (!mailboxes.empty()) {
        CopySharedSettings(mailboxes.front().mail, entry.mail);
    }
    return entry;
}

std::optional<std::string> MailboxNameProblem(std::string_view name, int id,
                                              const std::vector<MailboxEntry>& mailboxes) {
    // Only the first mailbox may stay unnamed.
    if (name.empty()) {
        if (id == kFirstMailboxId) {
            return std::nullopt;
        }
        return "メールボックスの名前を入力してください.";
    }
    if (name.size() > kMaxMailboxNameBytes) {
        return "メールボックスの名前は全角20文字 (半角40文字) までです.";
    }
    if (auto problem = ForbiddenByte(name)) {
        return problem;
    }
    if (Blank(name.front()) || Blank(name.back())) {
        return "メールボックスの名前の前後に空白は使えません.";
    }
    // Only a name wrapped in the same quote on both ends is refused. A single quote character, or
    // a quote on one side only, passes.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front()) {
        return "メールボックスの名前を引用符で囲むことはできません.";
    }
    // The entry with the same id is skipped, so keeping a mailbox's own name is not a clash. Names
    // are compared byte for byte.
    if (NameTaken(name, id, mailboxes)) {
        return "同じ名前のメールボックスがあります.";
    }
    return std::nullopt;
}
