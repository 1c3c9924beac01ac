/*
 * Turns log file bytes into the text the view shows and back again, and converts a whole text
 * between two charsets with iconv. LogFileBytesOf writes the CRLF breaks that LogViewTextOf reads.
 * A conversion gives either the whole text or no result.
 */
#include "app/JobLogText.h"

#include <iconv.h>

#include <cerrno>

std::string LogViewTextOf(std::string_view fileBytes) {
    // Bytes after the first NUL are dropped. With no NUL, find gives npos and substr keeps
    // everything.
    fileBytes = fileBytes.substr(0, fileBytes.find('\0'));
    std::string text;
    text.reserve(fileBytes.size());
    // CR, LF and CRLF each become one LF, so "a\r\nb\rc\r\n" gives "a\nb\nc\n" before the final LF
    // is dropped.
    for (std::size_t i = 0; i < fileBytes.size(); ++i) {
        const char byte = fileBytes[i];
        if (byte == '\r' || byte == '\n') {
            text += '\n';
            if (byte == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            text += byte;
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
    // Room for about one CR per 32 bytes plus the closing CRLF. A text with more lines only costs
    // a regrowth.
    bytes.reserve(viewText.size() + viewText.size() / 32 + 2);
    for (char byte : viewText) {
        if (byte == '\n') {
            bytes += '\r';
        }
        bytes += byte;
    }
    // Every non-empty text ends with CRLF: "a\nb" gives "a\r\nb\r\n", which LogViewTextOf reads
    // back as "a\nb".
    bytes += "\r\n";
    return bytes;
}

std::optional<std::string> ConvertWholeText(std::string_view text, const char* from,
                                            const char* to) {
    const iconv_t cd = ::iconv_open(to, from);
    // A charset name that iconv does not know gives no result.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // Shift_JIS to UTF-8 grows by at most half (two bytes become three);
    // UTF-8 to Shift_JIS never grows.
    std::string out(text.size() + text.size() / 2 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    bool whole = true;
    while (inLeft > 0) {
        if (::iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
            continue;
        }
        // Only a full output buffer is retried. An invalid or cut-off input sequence ends the
        // loop, and no partial text is returned.
        if (errno != E2BIG) {
            whole = false;
            break;
        }
        // The offset is kept because resize may move the buffer, which would leave outPtr pointing
        // into freed memory.
        const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
    }
    ::iconv_close(cd);
    if (!whole) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}
