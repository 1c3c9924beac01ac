#include "core/settings/AutostartEntry.h"

namespace {

// A string value: backslash and the control characters as escapes, so the
// value stays on its line.
std::string EscapeValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// One argument of Exec: in double quotes, with the characters that are
// special inside them escaped, and "%" doubled (it starts a field code). The
// string escapes apply on top of that.
std::string QuotedArgument(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    return EscapeValue(quoted + '"');
}

}  // namespace

std::filesystem::path AutostartEntryPath(const char* xdgConfigHome, const char* home) {
    std::filesystem::path config;
    if (xdgConfigHome != nullptr && *xdgConfigHome != '\0') {
        config = xdgConfigHome;
    } else {
        config = std::filesystem::path(home != nullptr ? home : "") / ".config";
    }
    return config / "autostart" / "vestrel.desktop";
}

std::string AutostartEntryText(std::string_view program, std::string_view directory) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=\xE3\x82\xAA\xE3\x83\xAB\xE3\x83\x99\xE3\x83\xAA\xE3\x83\xB3\n"  // オルベリン
           "Comment=Starts watching the mailbox at login\n"
           "Exec=" +
           QuotedArgument(program) + ' ' + std::string(kStartOption) +
           "\n"
           "Path=" +
           EscapeValue(directory) +
           "\n"
           "Icon=vestrel\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}
