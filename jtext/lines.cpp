/*
 * Cuts off the line at a position by finding its first CR or LF; a CR takes its LF along only when
 * that LF directly follows.
 */
#include "jtext/lines.h"

namespace jtext {

TextLine LineAt(std::string_view text, std::size_t start) {
    const std::string_view rest = text.substr(start);
    const std::size_t end = rest.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        return {rest, {}};
    }
    const bool crLf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
    return {rest.substr(0, end), rest.substr(end, crLf ? 2 : 1)};
}

}  // namespace jtext
