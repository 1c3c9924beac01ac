#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/MailSettings.h"

namespace core {
class ProfileFile;
}

// One watched mailbox as the settings file keeps it. The first (id 1) is
// section ENV as it always was; a further one is section MAILBOX<id> with
// its name and its own mail settings keys, under the names and in the
// formats of ENV. The keys every mailbox shares stay in ENV alone.
struct MailboxEntry {
    int id = 1;
    std::string name;  // Shift_JIS; the first mailbox's may be empty
    MailSettings mail;

    bool operator==(const MailboxEntry&) const = default;
};

// The key of the mailbox's name, in its section.
inline constexpr std::string_view kMailboxNameKey = "MAILBOXNAME";

// "ENV" for the first mailbox, "MAILBOX<id>" for a further one.
[[nodiscard]] std::string MailboxSectionOf(int id);

// The first mailbox, then every MAILBOX<id> section (id 2 or more, written
// without leading zeros) in ascending id, each with the shared settings of
// ENV. The passwords stay empty, as with ReadMailSettings.
[[nodiscard]] std::vector<MailboxEntry> ReadMailboxes(const core::ProfileFile& profile);

// ENV as WriteMailSettings writes it for the first mailbox, with its name
// unless the name is empty and the file never had one; a section for each
// further mailbox with its own keys alone; and no section left of a mailbox
// that is not in the list. Throws std::invalid_argument when the list does
// not start with the first mailbox or names an id twice or one below 2
// after it, or for a value that a line cannot hold.
void WriteMailboxes(core::ProfileFile& profile, const std::vector<MailboxEntry>& mailboxes);

// A mailbox to add: the highest id in use + 1, the name "メールボックス<n>"
// (n the id, or the next number whose name is free), the settings of a new
// installation with the shared ones of the first mailbox.
[[nodiscard]] MailboxEntry NewMailbox(const std::vector<MailboxEntry>& mailboxes);

// Why `name` (Shift_JIS) cannot be the name of mailbox `id` among
// `mailboxes`, as a sentence for the user, or nothing when it can. A further
// mailbox needs a name; no two mailboxes have the same one; a name holds no
// control character (TAB, line breaks), no "[" or "]" (the job log's lines
// show it in brackets), no blank at either end and no enclosing quotation
// marks (the settings file would not give them back), and at most
// kMaxMailboxNameBytes bytes.
inline constexpr std::size_t kMaxMailboxNameBytes = 40;
[[nodiscard]] std::optional<std::string> MailboxNameProblem(
    std::string_view name, int id, const std::vector<MailboxEntry>& mailboxes);
