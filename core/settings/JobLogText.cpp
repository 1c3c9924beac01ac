#include "core/settings/JobLogText.h"

#include "jtext/lines.h"

std::string LogViewTextOf(std::string_view fileBytes) {
    std::string text;
    text.reserve(fileBytes.size());
    bool first = true;
    jtext::ForEachLine(fileBytes, [&](const jtext::TextLine& line) {
        if (!first) {
            text += '\n';  // the view separates lines; the last one ends without
        }
        first = false;
        // A NUL would end the view's text where it is handed on as a C
        // string; what follows it is still read.
        for (const char byte : line.text) {
            text += byte == '\0' ? ' ' : byte;
        }
    });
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
