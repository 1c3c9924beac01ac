/*
 * Splits text into lines, cutting it at the first NUL and taking CR, LF and CR LF each as one
 * break; a final break adds no empty line, so "a\r\nb\n" gives "a" and "b". ReadLineFile passes on
 * ReadFileIfExists's empty result as nullopt.
 */
#include "platform/LineFile.h"

namespace platform {

std::vector<std::string> SplitLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

std::optional<std::vector<std::string>> ReadLineFile(const std::filesystem::path& path) {
    auto bytes = ReadFileIfExists(path);
    if (!bytes) {
        return std::nullopt;
    }
    return SplitLines(*bytes);
}

}  // namespace platform
