#include "core/LineFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Descriptor.h"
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

// Where the whole lines of the file end: its size, or less when its last
// line has no break. The torn piece of a line is short, so the file is read
// backwards in small steps.
off_t EndOfWholeLines(int fd, off_t size) {
    constexpr off_t kStep = 4096;
    char buffer[kStep];
    for (off_t end = size; end > 0;) {
        const off_t start = end > kStep ? end - kStep : 0;
        const ssize_t n = ::pread(fd, buffer, static_cast<std::size_t>(end - start), start);
        if (n <= 0) {
            return -1;
        }
        for (ssize_t i = n; i > 0; --i) {
            if (IsLineBreak(buffer[i - 1])) {
                return start + i;
            }
        }
        end = start;
    }
    return 0;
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
    const off_t end = EndOfWholeLines(fd, info.st_size);
    if (end < 0 || (end != info.st_size && ::ftruncate(fd, end) != 0)) {
        throw AppendError(path, errno);
    }
    std::string bytes(line);
    bytes += "\r\n";
    if (::lseek(fd, end, SEEK_SET) < 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        throw AppendError(path, errno);
    }
    if (end == 0) {
        // The file may be new: its name must last too.
        SyncDirectory(path.has_parent_path() ? path.parent_path() : ".");
    }
}

}  // namespace core
