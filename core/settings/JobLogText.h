#pragma once

#include <string>
#include <string_view>

// The job log file holds the log view's lines in Shift_JIS, each followed by
// CR LF. The view's text separates its lines with LF.

// The view's text for the file's bytes: lines end at CR LF, a lone CR or a
// lone LF; a NUL byte becomes a space and the rest of the file is read.
[[nodiscard]] std::string LogViewTextOf(std::string_view fileBytes);

// The file's bytes for the view's text; an empty view gives no bytes.
[[nodiscard]] std::string LogFileBytesOf(std::string_view viewText);
