#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mail {

// Base64 as mail bodies carry it: line breaks and other bytes outside the
// alphabet are skipped, decoding stops at the first '=', and a dangling last
// character is dropped. Never fails.
[[nodiscard]] std::string DecodeBase64Lenient(std::string_view text);

// Base64 of an encoded word: nothing but the alphabet and trailing padding is
// allowed. Nothing when the text is not base64.
[[nodiscard]] std::optional<std::string> DecodeBase64Strict(std::string_view text);

// Quoted-printable body (RFC 2045): "=" + two hex digits is a byte, "=" at the
// end of a line is a soft break, any other "=" stays as it is.
[[nodiscard]] std::string DecodeQuotedPrintable(std::string_view text);

// The Q encoding of an encoded word (RFC 2047): like quoted-printable, with "_"
// for a space. Nothing when an "=" is not followed by two hex digits.
[[nodiscard]] std::optional<std::string> DecodeQEncoding(std::string_view text);

}  // namespace mail
