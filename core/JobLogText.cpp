#include "core/JobLogText.h"

std::string LogViewTextOf(std::string_view fileBytes) {
    std::string text;
    text.reserve(fileBytes.size());
    for (std::size_t i = 0; i < fileBytes.size(); ++i) {
        const char byte = fileBytes[i];
        if (byte == '\r' || byte == '\n') {
            text += '\n';
            if (byte == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            // A NUL would end the view's text where it is handed on as a
            // C string; what follows it is still read.
            text += byte == '\0' ? ' ' : byte;
        }
    }
    // The break after the last line ends it; it starts no further line.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::string LogFileBytesOf(std::string_view viewText) {
    if (viewText.empty()) {
        return {};
    }
    std::string bytes;
    bytes.reserve(viewText.size() + viewText.size() / 32 + 2);
    for (char byte : viewText) {
        if (byte == '\n') {
            bytes += '\r';
        }
        bytes += byte;
    }
    bytes += "\r\n";
    return bytes;
}
