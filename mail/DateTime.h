#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "mail/Message.h"

namespace mail {

// An RFC 5322 date ("Tue, 5 Mar 2024 09:15:00 +0900"), also in the obsolete
// forms: no day name, two-digit years, no seconds, named zones (UT, GMT, the
// US zones, military letters as -0000, JST) and a trailing comment. The
// instant, or nothing when the text is no readable date.
[[nodiscard]] std::optional<std::time_t> ParseRfc5322Date(std::string_view text);

// The instant in the machine's local time.
[[nodiscard]] LocalDateTime ToLocalDateTime(std::time_t instant);

// The instant as the Date header we write: "Tue, 5 Mar 2024 09:15:00 +0900",
// in the machine's local time.
[[nodiscard]] std::string FormatRfc5322Date(std::time_t instant);

}  // namespace mail
