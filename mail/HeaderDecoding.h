#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mail {

// ISO-2022-JP text to Shift_JIS: after ESC $ B (or ESC $ @) the bytes are JIS
// X 0208 pairs put through the pair arithmetic, after ESC ( B (or ESC ( J)
// they are taken as they are, after ESC ( I they are half-width katakana.
// The escape sequences themselves are dropped; an odd last byte of a
// double-byte run is dropped too.
[[nodiscard]] std::string Iso2022JpToSjis(std::string_view text);

// `bytes` in `charset` (a MIME charset name) converted to Shift_JIS (CP932);
// a character CP932 cannot hold becomes the geta mark. Nothing when the
// charset is unknown.
[[nodiscard]] std::optional<std::string> CharsetToSjis(std::string_view bytes,
                                                       std::string_view charset);

// Every RFC 2047 encoded word of a header value decoded to Shift_JIS in
// place; the text around and between the words stays as it is, and a word
// that cannot be decoded (bad encoding, unknown charset) stays as written.
// ISO-2022-JP text split between adjacent words (only blanks between them)
// is decoded as one run, so a character cut in two still comes out whole.
[[nodiscard]] std::string DecodeEncodedWords(std::string_view value);

// CR, LF and NUL become spaces: a decoded header text is one line, and no
// NUL cuts it short. Tabs and the other bytes stay as the sender wrote them.
[[nodiscard]] std::string OneLine(std::string text);

}  // namespace mail
