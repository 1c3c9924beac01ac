#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/AtomicFile.h"

namespace core {

// Files of lines (conditions, processed-message keys, the job log) are byte
// strings in Shift_JIS, taken and written byte for byte: no trimming, no code
// conversion.

// The lines of `text`. A line ends at CR LF, at a lone CR or at a lone LF; a
// last line without a break still counts; an empty text holds no lines. A NUL
// byte is an ordinary byte of its line: the rest of the file is still read.
[[nodiscard]] std::vector<std::string> SplitLines(std::string_view text);

// Every line followed by CR LF, the last one too; no lines give no bytes.
template <typename Lines>
[[nodiscard]] std::string JoinLines(const Lines& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) {
        size += std::string_view(line).size() + 2;
    }
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text.append(std::string_view(line));
        text.append("\r\n");
    }
    return text;
}

// The lines of the file at `path`, nothing when there is no file. Throws
// FileError when a file exists but cannot be read.
[[nodiscard]] std::optional<std::vector<std::string>> ReadLineFile(
    const std::filesystem::path& path);

// Replaces the file at `path` (atomically) with `lines`, each followed by CR LF.
template <typename Lines>
void WriteLineFile(const std::filesystem::path& path, const Lines& lines) {
    WriteFileAtomically(path, JoinLines(lines));
}

// Adds `line` and CR LF at the end of the file at `path` (created owner-only
// when missing) and waits until both are on the disk, so that a crash right
// after the call cannot lose them. A last line without its break (written so
// by another program, or left by a crash in the middle of an append) is a
// line like any other, as reading takes it: it gets its CR LF first, so that
// the new line is not joined to it. Throws FileError on failure.
void AppendLineDurably(const std::filesystem::path& path, std::string_view line);

// The lines of a file that only the program writes and that may be thrown
// away whole (the examined messages): like SplitLines, but a last line
// without a break is taken for a torn write and left out.
[[nodiscard]] std::vector<std::string> SplitWholeLines(std::string_view text);

}  // namespace core
