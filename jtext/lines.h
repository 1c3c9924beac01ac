#pragma once

#include <cstddef>
#include <string_view>

namespace jtext {

// One line of a text: its bytes without the break, and the break that ends
// it: "\r\n", "\r", "\n", or empty for a last line that has none.
struct TextLine {
    std::string_view text;
    std::string_view ending;
};

// The line that starts at `start` (below text.size()). Mail, data files and
// log files come from Windows, Unix and old Mac programs alike, so every
// CR LF, lone CR and lone LF ends a line; CR LF is one break, not two.
[[nodiscard]] TextLine LineAt(std::string_view text, std::size_t start);

// Calls `visit(TextLine)` for each line of `text`, in order. A break at the
// very end starts no further line, and an empty text has no lines.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        const TextLine line = LineAt(text, start);
        start += line.text.size() + line.ending.size();
        visit(line);
    }
}

}  // namespace jtext
