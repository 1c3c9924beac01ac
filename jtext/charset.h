#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jtext {

// Raised when glibc iconv does not know a charset name.
class UnknownCharset : public std::runtime_error {
public:
    explicit UnknownCharset(const std::string& name)
        : std::runtime_error("Unknown charset: " + name) {}
};

// Shift_JIS "〓" (GETA MARK): what a character that CP932 cannot hold becomes.
inline constexpr std::string_view kGetaMark = "\x81\xAC";

// True when glibc iconv can convert from `name` to CP932.
[[nodiscard]] bool IsKnownCharset(const std::string& name);

// Converts `text` from charset `from` to charset `to` (glibc iconv names).
// Input bytes that are not valid in `from`, and characters that `to` cannot
// hold, each become `replacement` (bytes already in `to`). Throws
// UnknownCharset for a charset iconv does not know.
[[nodiscard]] std::string ConvertCharset(std::string_view text, const std::string& from,
                                         const std::string& to, std::string_view replacement);

// Like ConvertCharset, but gives nothing when any input byte is invalid or any
// character cannot be held by `to`.
[[nodiscard]] std::optional<std::string> ConvertCharsetStrict(std::string_view text,
                                                              const std::string& from,
                                                              const std::string& to);

}  // namespace jtext
