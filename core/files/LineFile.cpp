#include "core/files/LineFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/files/Descriptor.h"
#include "jtext/lines.h"

namespace core {
namespace {

bool IsLineBreak(char byte) {
    return byte == '\r' || byte == '\n';
}

FileError AppendError(const std::filesystem::path& path, int error) {
    return FileError(
        path, "ファイル「" + path.string() + "」に追記できません (" + std::strerror(error) + ").");
}

// Whether the file's last byte ends a line; an empty file counts as ended.
// Nothing when the byte cannot be read.
std::optional<bool> EndsWithLineBreak(int fd, off_t size) {
    if (size == 0) {
        return true;
    }
    char last = 0;
    const ssize_t n = ::pread(fd, &last, 1, size - 1);
    if (n != 1) {
        errno = n == 0 ? EIO : errno;
        return std::nullopt;
    }
    return IsLineBreak(last);
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    jtext::ForEachLine(text, [&](const jtext::TextLine& line) { lines.emplace_back(line.text); });
    return lines;
}

std::vector<std::string> SplitWholeLines(std::string_view text) {
    const auto lastBreak = text.find_last_of("\r\n");
    return SplitLines(text.substr(0, lastBreak == std::string_view::npos ? 0 : lastBreak + 1));
}

std::optional<std::vector<std::string>> ReadLineFile(const std::filesystem::path& path) {
    auto bytes = ReadFileIfExists(path);
    if (!bytes) {
        return std::nullopt;
    }
    return SplitLines(*bytes);
}

void AppendLineDurably(const std::filesystem::path& path, std::string_view line) {
    const Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    const int fd = file.get();
    if (fd < 0) {
        throw AppendError(path, errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw AppendError(path, errno);
    }
    const auto ended = EndsWithLineBreak(fd, info.st_size);
    if (!ended) {
        throw AppendError(path, errno);
    }
    // A last line without its break is a line all the same (the file was
    // written by another program, or an append was torn): it keeps its
    // bytes and gets the break, so that the new line stands on its own.
    std::string bytes = *ended ? std::string() : std::string("\r\n");
    bytes += line;
    bytes += "\r\n";
    if (::lseek(fd, info.st_size, SEEK_SET) < 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        throw AppendError(path, errno);
    }
    if (info.st_size == 0) {
        // The file may be new: its name must last too.
        SyncDirectory(path.has_parent_path() ? path.parent_path() : ".");
    }
}

}  // namespace core
