#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ExtraSettings.h"
#include "core/IntervalItems.h"
#include "core/MailSettings.h"

namespace core {
class ProfileFile;
}

// The first item equal to `value` byte for byte (case, blanks and leading
// zeros count), or the default item.
[[nodiscard]] int IntervalIndexOf(std::string_view value);

// The mail settings of section ENV; every absent key gives its default. The
// password is not in the settings file and stays empty.
[[nodiscard]] MailSettings ReadMailSettings(const core::ProfileFile& profile);

// Writes the twelve mail settings keys in their order, each text unchanged;
// PBS is "1" or an empty value. Throws std::invalid_argument for a value that
// holds a line break.
void WriteMailSettings(core::ProfileFile& profile, const MailSettings& settings);

// The extra settings and, for each key that holds something unusable, a
// sentence for the user; such a key keeps its default, except that a bad
// PasswordKey or PasswordIV is kept as found so that the password cipher
// refuses to run with it (see PasswordCipherProblem).
struct ExtraSettingsReading {
    ExtraSettings values;
    std::vector<std::string> problems;
};
[[nodiscard]] ExtraSettingsReading ReadExtraSettings(const core::ProfileFile& profile);

// Why the stored-password cipher cannot run with these settings (an empty
// PasswordKey, a PasswordIV that is not 16 hexadecimal digits), or nothing.
[[nodiscard]] std::optional<std::string> PasswordCipherProblem(const ExtraSettings& settings);
