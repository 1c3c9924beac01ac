#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/ExtraSettings.h"
#include "core/settings/IntervalItems.h"
#include "core/settings/MailSettings.h"

namespace core {
class ProfileFile;
}

// The first item equal to `value` byte for byte (case, blanks and leading
// zeros count), or the default item.
[[nodiscard]] int IntervalIndexOf(std::string_view value);

// The mail settings of section ENV; every absent key gives its default, and
// so does an unusable port or security text (ReadExtraSettings names those).
// The passwords are not in the settings file and stay empty.
[[nodiscard]] MailSettings ReadMailSettings(const core::ProfileFile& profile);
// The same for one mailbox: its own keys from `section`, the shared keys
// (IsSharedSetting) from ENV.
[[nodiscard]] MailSettings ReadMailSettings(const core::ProfileFile& profile,
                                            std::string_view section);

// The page's values in a working directory without a settings file: POP3
// over SSL/TLS on 995, SMTP with STARTTLS on 587 and authentication.
[[nodiscard]] MailSettings NewInstallationSettings();

// Writes the mail settings keys in their order, each text unchanged; PBS,
// APOP and SMTPAUTH are "1" or an empty value. Throws std::invalid_argument
// for a value that holds a line break.
void WriteMailSettings(core::ProfileFile& profile, const MailSettings& settings);
// The same into `section`; a section other than ENV gets the mailbox's own
// keys alone, and the shared values of `settings` are not written.
void WriteMailSettings(core::ProfileFile& profile, const MailSettings& settings,
                       std::string_view section);
// The values of the keys that every mailbox shares, from `from` into `to`.
void CopySharedSettings(const MailSettings& from, MailSettings& to);
// What a settings file that holds only these settings says.
[[nodiscard]] std::string MailSettingsFileText(const MailSettings& settings);

// The extra settings and, for each key that holds something unusable, a
// sentence for the user; such a key keeps its default, except that a bad
// PasswordKey or PasswordIV is kept as found, and the password file key
// parsed from them carries the problem, so that the password file is left
// alone rather than read or written with a key it was not made with.
struct ExtraSettingsReading {
    ExtraSettings values;
    std::vector<std::string> problems;
};
[[nodiscard]] ExtraSettingsReading ReadExtraSettings(const core::ProfileFile& profile);

// The password file's key from the texts of PasswordKey and PasswordIV. An
// empty key or a vector that is not 16 hexadecimal digits gives a key whose
// problem says so.
[[nodiscard]] core::PasswordFileKey ParsePasswordKey(std::string_view keyText,
                                                     std::string_view ivText);

// Why the password file's cipher cannot run with these settings, as found
// when they were read, or nothing.
[[nodiscard]] std::optional<std::string> PasswordCipherProblem(const ExtraSettings& settings);
