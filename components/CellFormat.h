#pragma once

#include <QString>

#include <optional>

// Display formatting of grid cells.
//
// FormatCell(text, mask): a text made only of + - . and digits is read as a
// number and formatted with FormatFloat(mask); any other text goes through
// FormatMaskText(mask). A text of those characters that is no number (such
// as "-" or "1.2.3") is shown as it is.
//
// FormatFloat(format, value) understands:
//   0        a digit, shown as 0 when the number has none there
//   #        a digit, left out when the number has none there
//   .        the decimal point (the first one; later ones are literal)
//   ,        anywhere before the decimal point: group the integer digits by
//            three with ","
//   "x" 'x'  quoted literal text
//   ;        separates the sections positive;negative;zero. The negative
//            section is given the absolute value; without one, "-" goes in
//            front of the result. A value that rounds to zero uses the zero
//            section when there is one, and never shows a minus sign.
//   anything else is literal. Digits beyond the placeholders of the integer
//   part are all shown at the first placeholder; the fraction is rounded half
//   away from zero to the number of fraction placeholders. An empty format
//   gives the shortest plain form of the number.
//
// FormatMaskText(editMask, value): the edit mask is
// "mask[;save-literals[;blank]]". In the mask:
//   0 9      a digit (0 required, 9 optional)
//   #        a digit, + or -
//   L l      a letter (L required, l optional)
//   A a      a letter or digit (A required, a optional)
//   C c      any character (C required, c optional)
//   > <      upper / lower case from here on; "<>" stops the conversion
//   \x       x as a literal
//   _        a space
//   anything else is a literal, including ":" and "/".
// Each placeholder takes the next character of the value: shown when it
// fits the placeholder, otherwise (and once the value is used up) the blank
// character (default "_") is shown instead. When save-literals is "1" (the
// default when the field is missing) the value also holds the literals: a
// value character equal to the literal at that place is taken up with it.
// Value characters beyond the mask are dropped.
[[nodiscard]] QString FormatCell(const QString& text, const QString& mask);
[[nodiscard]] QString FormatFloat(const QString& format, double value);
[[nodiscard]] QString FormatMaskText(const QString& editMask, const QString& value);

// A decimal 32-bit integer with an optional sign and optional leading
// spaces; nothing for any other text.
[[nodiscard]] std::optional<int> ParseInteger(const QString& text);
