#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// An INI settings file held in memory: "[section]" header lines and
// "key=value" lines, Shift_JIS bytes kept untouched. Section and key names
// match without regard to ASCII case. Writing a key replaces its line in
// place, or adds it at the end of its section, or adds the section at the end
// of the file; every other line (comments, unknown keys and sections, blank
// lines, line breaks) stays as it was. Read once with Load, change, then Save
// once: the file is replaced atomically.
class ProfileFile {
public:
    // Longest value that ReadString gives back, in bytes.
    static constexpr std::size_t kMaxValueBytes = 2047;

    ProfileFile() = default;
    explicit ProfileFile(std::string_view text);

    // The file at `path`; an empty profile when there is none. Throws
    // FileError when a file exists but cannot be read.
    [[nodiscard]] static ProfileFile Load(const std::filesystem::path& path);
    // The same, with an empty profile also for a file that cannot be read.
    [[nodiscard]] static ProfileFile LoadOrEmpty(const std::filesystem::path& path);

    // The value of `key` in `section`, or `defaultValue` when either is
    // absent. Blanks at both ends and one pair of enclosing double or single
    // quotation marks are removed, and at most kMaxValueBytes bytes are given,
    // never half of a double-byte character.
    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue) const;

    // Sets `key` of `section` to `value`, unchanged. Throws
    // std::invalid_argument for a name or value that a line cannot hold (a line
    // break or NUL; "=" in a key; "]" in a section name; an empty key).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // The names of the sections in the order of the file, as written there
    // (blanks around them removed); a name that occurs twice is given twice.
    [[nodiscard]] std::vector<std::string> SectionNames() const;

    // Removes every section of that name: its header and every line up to
    // the next header. False when there was none.
    bool EraseSection(std::string_view section);

    // The whole file as it would be saved.
    [[nodiscard]] std::string Text() const;

    // Replaces the file at `path` with Text(). Throws FileError.
    void Save(const std::filesystem::path& path) const;

private:
    struct Line {
        std::string text;
        std::string ending;  // "\r\n", "\r", "\n", or empty for a last line without one
    };

    [[nodiscard]] std::optional<std::size_t> FindSection(std::string_view section) const;
    [[nodiscard]] std::size_t SectionEnd(std::size_t header) const;
    [[nodiscard]] std::optional<std::size_t> FindKey(std::size_t header,
                                                     std::string_view key) const;
    void InsertLine(std::size_t position, std::string text);

    std::vector<Line> lines_;
};

}  // namespace core
