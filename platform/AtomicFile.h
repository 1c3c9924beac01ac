#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A data file that could not be read or written. what() is a sentence for the
// user (UTF-8) that names the file and the reason the system gave.
class FileError : public std::runtime_error {
public:
    FileError(const std::filesystem::path& path, const std::string& message)
        : std::runtime_error(message), path_(path) {}
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Every byte of `path`. Gives nothing when nothing exists there; throws
// FileError when something exists but cannot be read (permissions, a
// directory in its place).
[[nodiscard]] std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path);

// Replaces the content of `path` with `bytes` so that a crash, a kill or a
// full disk at any moment leaves either the old or the new content, never a
// mix or a cut: the bytes go to a new file in the same directory, reach the
// disk, and only then take the old file's name. A file that exists keeps its
// permission bits; a symbolic link is followed. On failure throws FileError
// and leaves the old file and no temporary file behind.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
