/*
 * Splits a message or a part into unfolded header fields and a body view, reads a structured
 * header value into its token and parameters, and splits text into lines. NextLine serves both
 * SplitEntity and SplitLines, so both treat LF and CR LF line ends the same way. The body and all
 * the views stay tied to the text passed in.
 */
#include "mail/MimeEntity.h"

#include "mail/AsciiText.h"

namespace mail {
namespace {

// The next line of `text` from `pos` (without its end); moves `pos` past it.
std::string_view NextLine(std::string_view text, std::size_t& pos) {
    const auto lf = text.find('\n', pos);
    const auto end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(pos, end - pos);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    // Only one CR right before the LF is removed; a CR anywhere else stays in the line.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

const std::string& MimeEntity::Value(std::string_view lowerName) const {
    // The function-local static lets a missing field return a reference that stays valid for any
    // caller.
    static const std::string kEmpty;
    // Linear search; the first field of that name wins, and later duplicates are ignored.
    for (const auto& field : fields) {
        if (field.name == lowerName) {
            return field.value;
        }
    }
    return kEmpty;
}

MimeEntity SplitEntity(std::string_view raw) {
    MimeEntity entity;
    std::size_t pos = 0;
    bool lastFieldOpen = false;  // a continuation belongs to the field before it
    while (pos < raw.size()) {
        const std::string_view line = NextLine(raw, pos);
        // The first empty line ends the header; pos is already past it, so the body starts on the
        // next line.
        if (line.empty()) {
            break;
        }
        if (line[0] == ' ' || line[0] == '\t') {
            // A continuation line before any field, or after a skipped line, is dropped so it
            // cannot attach to the wrong field.
            if (lastFieldOpen) {
                entity.fields.back().value += ' ';
                entity.fields.back().value += TrimBlanks(line);
            }
            continue;
        }
        const auto colon = line.find(':');
        // A field name has no blanks; this also passes over an mbox "From " line.
        lastFieldOpen = colon != std::string_view::npos && colon > 0 &&
                        line.substr(0, colon).find_first_of(" \t") == std::string_view::npos;
        if (lastFieldOpen) {
            entity.fields.push_back({AsciiLower(TrimBlanks(line.substr(0, colon))),
                                     std::string(TrimBlanks(line.substr(colon + 1)))});
        }
    }
    // With no empty line, pos reaches the end and the body is empty.
    entity.body = raw.substr(pos);
    return entity;
}

std::string HeaderParameters::Get(const std::string& name) const {
    const auto it = parameters.find(name);
    return it == parameters.end() ? std::string() : it->second;
}

HeaderParameters ParseParameters(std::string_view value) {
    HeaderParameters result;
    std::vector<std::string> pieces(1);  // split at ';' outside quotes
    bool quoted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Inside quotes a backslash takes the next byte literally, so \" and \; neither end the
        // quote nor split; a backslash as the final byte is kept as is.
        if (quoted && c == '\\' && i + 1 < value.size()) {
            pieces.back() += value[++i];
        } else if (c == '"') {
            // The quotes themselves are dropped, so boundary="a;b" yields the value a;b.
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    result.token = AsciiLower(TrimBlanks(pieces[0]));
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const auto eq = pieces[i].find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string name = AsciiLower(TrimBlanks(std::string_view(pieces[i]).substr(0, eq)));
        // Pieces without '=' or with an empty name are skipped; when a name repeats, its first
        // value is kept.
        if (!name.empty() && !result.parameters.contains(name)) {
            result.parameters[name] =
                std::string(TrimBlanks(std::string_view(pieces[i]).substr(eq + 1)));
        }
    }
    return result;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // The loop stops once pos reaches the end, so a final line end adds no empty line; "a\n\nb"
    // gives "a", "" and "b".
    while (pos < text.size()) {
        lines.emplace_back(NextLine(text, pos));
    }
    return lines;
}

}  // namespace mail
