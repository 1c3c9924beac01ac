/*
 * Parses and edits INI-style settings text in Shift_JIS, keeping each line's text with its own
 * ending so that unchanged lines save byte for byte. A section runs from its header line to the
 * next header. Lookups take the first section that matches and the first matching key inside it,
 * with names compared without ASCII case. WriteString checks its input, then replaces a key line
 * or inserts one, and Save replaces the file atomically.
 */
#include "core/files/ProfileFile.h"

#include <stdexcept>

#include "core/files/AtomicFile.h"
#include "jtext/ascii.h"
#include "jtext/lines.h"
#include "jtext/sjis_lead_byte.h"

namespace core {
namespace {

using jtext::AsciiLower;
using jtext::IsSjisLeadByte;

// Names compare without regard to ASCII case; the second byte of a
// double-byte character may look like an ASCII letter and is compared as is.
bool SameName(std::string_view a, std::string_view b) {
    // Matching names always have equal byte lengths, since only single ASCII bytes are folded.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A lead byte and its trail byte must match exactly and are skipped together; a lead byte
        // that is the last byte falls through to the ASCII comparison.
        if (IsSjisLeadByte(a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
                return false;
            }
            ++i;
        } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // The length runs from the first to the last non-blank byte inclusive: for "  ab " first is 2
    // and last is 3, which gives "ab".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Position of `wanted` (an ASCII byte) outside double-byte characters.
std::size_t FindSingleByte(std::string_view text, char wanted, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == wanted) {
            return i;
        }
        // Stepping over the trail byte stops a trail byte that equals `wanted` from being taken
        // for it.
        if (IsSjisLeadByte(text[i])) {
            ++i;
        }
    }
    return std::string_view::npos;
}

std::optional<std::string_view> SectionNameOf(std::string_view line) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    // The closing bracket is searched for from index 1 outside double-byte characters; anything
    // after it is ignored.
    const auto close = FindSingleByte(line, ']', 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return TrimBlanks(line.substr(1, close - 1));
}

std::optional<std::string_view> KeyOf(std::string_view line) {
    // A header line is never a key line, even when it holds '='.
    if (SectionNameOf(line)) {
        return std::nullopt;
    }
    // Only the first '=' splits the name from the value, so a value may hold '=' itself.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return TrimBlanks(line.substr(0, equals));
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        // Only a matching pair of double or single quotes at both ends is removed; a lone or
        // mismatched quote stays.
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Cuts on a character boundary: for limit 3, "ab" followed by a two-byte character gives "ab",
// because that character would need bytes 2 and 3.
std::string_view CutToLimit(std::string_view value, std::size_t limit) {
    std::size_t end = 0;
    while (end < value.size()) {
        // A lead byte at the very end of the value counts as one byte.
        const std::size_t step = (IsSjisLeadByte(value[end]) && end + 1 < value.size()) ? 2 : 1;
        if (end + step > limit) {
            break;
        }
        end += step;
    }
    return value.substr(0, end);
}

bool HoldsLineBreak(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void CheckWritable(std::string_view section, std::string_view key, std::string_view value) {
    const std::string name(key);
    // A key must be non-empty, free of breaks and '=', and without outer blanks, because reading
    // trims names and splits at the first '='.
    if (key.empty() || HoldsLineBreak(key) || key.find('=') != std::string_view::npos ||
        TrimBlanks(key) != key) {
        throw std::invalid_argument("設定のキー「" + name + "」は設定ファイルに書けません.");
    }
    // A ']' outside double-byte characters would end the header early.
    if (section.empty() || HoldsLineBreak(section) ||
        FindSingleByte(section, ']', 0) != std::string_view::npos) {
        throw std::invalid_argument("設定の区分「" + std::string(section) +
                                    "」は設定ファイルに書けません.");
    }
    // Values only need to stay on one line; outer blanks and a pair of enclosing quotes are
    // written, but a later read drops them.
    if (HoldsLineBreak(value)) {
        throw std::invalid_argument("設定「" + name +
                                    "」の値は改行か NUL 文字を含むため保存できません.");
    }
}

}  // namespace

ProfileFile::ProfileFile(std::string_view text) {
    // Each line keeps its exact ending, including none on a last line without a break, so Text
    // reproduces the input.
    jtext::ForEachLine(text, [this](const jtext::TextLine& line) {
        lines_.push_back({std::string(line.text), std::string(line.ending)});
    });
}

ProfileFile ProfileFile::Load(const std::filesystem::path& path) {
    const auto bytes = ReadFileIfExists(path);
    return bytes ? ProfileFile(*bytes) : ProfileFile();
}

ProfileFile ProfileFile::LoadOrEmpty(const std::filesystem::path& path) {
    try {
        // Any read error gives an empty profile, so every key reads as its default.
        return Load(path);
    } catch (const FileError&) {
        return {};
    }
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const auto header = FindSection(section);
    // Only the first section with this name is searched; a key under a later duplicate header is
    // not seen.
    const auto line = header ? FindKey(*header, key) : std::nullopt;
    if (!line) {
        return std::string(defaultValue);
    }
    const std::string_view text = lines_[*line].text;
    // The value is whatever follows the first '=', trimmed, unquoted and capped at kMaxValueBytes:
    // "KEY = 'x' " reads as x.
    const auto value = Unquote(TrimBlanks(text.substr(text.find('=') + 1)));
    return std::string(CutToLimit(value, kMaxValueBytes));
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    // Checked before any change, so a rejected write leaves the lines as they were.
    CheckWritable(section, key, value);
    std::string line(key);
    line.append("=").append(value);
    const auto header = FindSection(section);
    // A missing section is added at the end: its header, then the key line, each with CR LF.
    if (!header) {
        std::string headerLine("[");
        headerLine.append(section).append("]");
        InsertLine(lines_.size(), std::move(headerLine));
        InsertLine(lines_.size(), std::move(line));
        return;
    }
    if (const auto existing = FindKey(*header, key)) {
        // The whole line becomes key=value, so the key's old spelling and spacing go; the line
        // keeps its ending.
        lines_[*existing].text = std::move(line);
        return;
    }
    // After the section's last non-blank line, so that a blank line that
    // separates it from the next section stays where it is.
    std::size_t position = SectionEnd(*header);
    // Steps back over trailing blank lines but stays below the header: with the header at 0, 'A=1'
    // at 1, a blank at 2 and '[X]' at 3, position goes from 3 to 2, and the key goes in before the
    // blank.
    while (position > *header + 1 && TrimBlanks(lines_[position - 1].text).empty()) {
        --position;
    }
    InsertLine(position, std::move(line));
}

std::vector<std::string> ProfileFile::SectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        // Every header line gives a name, so a section written twice is listed twice, in file
        // order.
        if (const auto name = SectionNameOf(line.text)) {
            names.emplace_back(*name);
        }
    }
    return names;
}

bool ProfileFile::EraseSection(std::string_view section) {
    bool erased = false;
    // Loops until no header matches, so every duplicate of the section goes, each one from its
    // header up to the next header.
    while (const auto header = FindSection(section)) {
        const auto begin = lines_.begin();
        lines_.erase(begin + static_cast<std::ptrdiff_t>(*header),
                     begin + static_cast<std::ptrdiff_t>(SectionEnd(*header)));
        erased = true;
    }
    return erased;
}

std::string ProfileFile::Text() const {
    std::string text;
    for (const auto& line : lines_) {
        text += line.text;
        text += line.ending;
    }
    return text;
}

void ProfileFile::Save(const std::filesystem::path& path) const {
    // Replaces the file atomically; a symbolic link is followed and the target keeps its
    // permission bits.
    WriteFileAtomically(path, Text());
}

std::optional<std::size_t> ProfileFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionNameOf(lines_[i].text);
        if (name && SameName(*name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t ProfileFile::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    // A section's lines end at the next header or at the end of the file.
    while (i < lines_.size() && !SectionNameOf(lines_[i].text)) {
        ++i;
    }
    return i;
}

std::optional<std::size_t> ProfileFile::FindKey(std::size_t header, std::string_view key) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto name = KeyOf(lines_[i].text);
        // Lines without '=' and lines whose name is empty never match.
        if (name && !name->empty() && SameName(*name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

void ProfileFile::InsertLine(std::size_t position, std::string text) {
    // A last line that was read without a break gets CR LF first, so that the inserted line does
    // not join onto it.
    if (position > 0 && lines_[position - 1].ending.empty()) {
        lines_[position - 1].ending = "\r\n";
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position),
                  Line{std::move(text), "\r\n"});
}

}  // namespace core
