#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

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
// disk, and only then take the old file's name. A new file is owner-only
// (0600, less what the umask takes), since the files hold mail addresses,
// subjects and the password; a file that exists keeps its permission bits. A
// symbolic link is followed. On failure throws FileError and leaves the old
// file and no temporary file behind.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// WriteFileAtomically for a file that holds a secret: the new content is
// owner-only whatever the old file allowed. True when the old file gave the
// group or others any access, so that the caller can say it was tightened.
[[nodiscard]] bool WriteSecretFileAtomically(const std::filesystem::path& path,
                                             std::string_view bytes);

// True when users other than the owner can create, rename or remove entries
// in `directory`, so that they could put their own settings or password file
// in place of ours. The sticky bit stops that, as on /tmp. Only others' bits
// count: where each user has a private group, the group's bit is the
// owner's own.
[[nodiscard]] bool OthersCanReplaceFilesIn(const std::filesystem::path& directory);

}  // namespace core
