#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// The header lines of a mail we send, in this order: From, Subject, To, Date,
// X-Priority, X-Mailer; a header with an empty value is left out. A CR or LF
// in a value becomes a space, so no value can start a header line of its own.
// Long lines are folded (FoldHeaderLine).
[[nodiscard]] std::vector<std::string> ComposeHeaderLines(std::string_view subject,
                                                          std::string_view recipient,
                                                          std::string_view sender, std::time_t now);

// A header line longer than 78 characters folded after a space, tab or comma
// outside double quotes; each continuation begins with one space and the
// pieces are joined by CR LF. A line without such a place stays long.
[[nodiscard]] std::string FoldHeaderLine(std::string_view line);

// The body split into lines at CR, LF or CR LF; a break at the very end adds
// no further line.
[[nodiscard]] std::vector<std::string> SplitBodyLines(std::string_view body);

// The addr-specs of an address list text (commas separate).
[[nodiscard]] std::vector<std::string> Addresses(std::string_view list);

// The whole DATA text: header lines, an empty line, the body lines with a
// leading "." doubled, each line ended by CR LF; without the final ".".
[[nodiscard]] std::string ComposeData(const std::vector<std::string>& headerLines,
                                      std::string_view body);

}  // namespace mail
