#pragma once

#include <span>
#include <string>
#include <string_view>

// The questions the program answers on its command line before it needs a
// display: asked from a terminal, over ssh or by a packaging check, they must
// not wait for an X server or a window.
namespace cli {

enum class EarlyAnswer {
    None,     // go on: start the window
    Help,     // print HelpText and end
    Version,  // print VersionText and end
};

// The first of -h, --help, -v, --version among `arguments` (argv without the
// program's name); arguments after "--" are not options. The other options,
// --start and Qt's own (-platform ...), are left to the application.
[[nodiscard]] EarlyAnswer AnswerBeforeWindow(std::span<const char* const> arguments);

[[nodiscard]] std::string HelpText();
[[nodiscard]] std::string VersionText();

// What --start does, for the help text and the application's own parser.
inline constexpr std::string_view kStartDescription =
    "Start monitoring at once (F1's checks, without its question).";

}  // namespace cli
