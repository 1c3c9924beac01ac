#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The desktop's autostart entry (XDG Autostart) that starts the program at
// login, monitoring at once, in the data directory it runs in now.

// The option that starts monitoring at once: the start checks of F1 without
// the question.
inline constexpr std::string_view kStartOption = "--start";

// $XDG_CONFIG_HOME/autostart/vestrel.desktop, or ~/.config/... when the
// variable is unset or empty. Either may be null.
[[nodiscard]] std::filesystem::path AutostartEntryPath(const char* xdgConfigHome, const char* home);

// The entry for `program` (an absolute path) run in `directory`. Paths are
// quoted and escaped as the desktop entry format asks, so that no byte of
// theirs can add a line, an argument or a field code to the entry.
[[nodiscard]] std::string AutostartEntryText(std::string_view program, std::string_view directory);
