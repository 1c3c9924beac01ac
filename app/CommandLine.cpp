/*
 * Answers the command-line questions that need no window, and builds the help and version texts.
 */
#include "app/CommandLine.h"

#include "core/settings/AutostartEntry.h"

namespace cli {

EarlyAnswer AnswerBeforeWindow(std::span<const char* const> arguments) {
    for (const char* raw : arguments) {
        // A null entry counts as an empty argument and is passed over.
        const std::string_view argument = raw != nullptr ? raw : "";
        // Everything after "--" is an operand, so `vestrel -- --help` starts the window.
        if (argument == "--") {
            break;
        }
        if (argument == "-h" || argument == "--help") {
            return EarlyAnswer::Help;
        }
        if (argument == "-v" || argument == "--version") {
            return EarlyAnswer::Version;
        }
    }
    return EarlyAnswer::None;
}

std::string HelpText() {
    std::string text =
        "Usage: vestrel [--start]\n"
        "\n"
        "\xE3\x82\xAA\xE3\x83\xAB\xE3\x83\x99\xE3\x83\xAA\xE3\x83\xB3"  // オルベリン
        " watches a POP3 mailbox and notifies, forwards or deletes mail\n"
        "by keyword. It keeps its settings, conditions and logs in the directory it\n"
        "is started in; vestrel-launch (the menu's entry) starts it in\n"
        "$XDG_DATA_HOME/vestrel (~/.local/share/vestrel).\n"
        "\n"
        "Options:\n";
    // The --start line is built from the same constants the application's parser uses, so the help
    // and the parser agree.
    text += "  " + std::string(kStartOption) + "        " + std::string(kStartDescription) + "\n";
    text +=
        "  -h, --help     Show this help and end.\n"
        "  -v, --version  Show the version and end.\n"
        "\n"
        "See vestrel(1) for the files it keeps and the environment it reads.\n";
    return text;
}

std::string VersionText() {
    // VESTREL_VERSION comes from the build and must be a string for this concatenation.
    return std::string("vestrel ") + VESTREL_VERSION + "\n";
}

}  // namespace cli
