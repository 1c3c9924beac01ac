#include "core/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/files/Descriptor.h"

namespace core {
namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

FileError ReadError(const std::filesystem::path& path, const std::string& reason) {
    return FileError(path, "ファイル「" + path.string() + "」を読み込めません (" + reason + ").");
}

FileError WriteError(const std::filesystem::path& path, const std::string& reason) {
    return FileError(path, "ファイル「" + path.string() + "」を保存できません (" + reason + ").");
}

// Removes the temporary file unless the rename took it over.
class TemporaryName {
public:
    explicit TemporaryName(std::filesystem::path path) : path_(std::move(path)) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    void Release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

// The file that is really replaced: the target of a symbolic link, so that a
// link to a settings file kept elsewhere stays a link.
std::filesystem::path ResolveTarget(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) {
        return path;
    }
    auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved;
}

std::filesystem::path DirectoryOf(const std::filesystem::path& target) {
    auto directory = target.parent_path();
    return directory.empty() ? std::filesystem::path(".") : directory;
}

// Opens a new file beside `target`; its name is unused at the time of opening.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& name) {
    // Only one copy of the program runs, and it removes its temporary files,
    // so the first name is nearly always free; a leftover of a killed run
    // with the same process id is stepped over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden(".");
        hidden.append(target.filename().string())
            .append(".tmp-")
            .append(std::to_string(::getpid()))
            .append("-")
            .append(std::to_string(attempt));
        name = DirectoryOf(target) / hidden;
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Writes as WriteFileAtomically does; the replaced file's permission bits are
// kept as far as `keptBits` allows. Gives the bits that were dropped.
mode_t Replace(const std::filesystem::path& path, std::string_view bytes, mode_t keptBits) {
    const auto target = ResolveTarget(path);
    std::filesystem::path name;
    Descriptor file(CreateTemporary(target, name));
    if (file.get() < 0) {
        throw WriteError(path, Reason(errno));
    }
    TemporaryName temporary(name);
    mode_t dropped = 0;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(file.get(), old.st_mode & keptBits);
        dropped = old.st_mode & 07777 & ~keptBits;
    }
    if (!WriteAll(file.get(), bytes) || ::fsync(file.get()) != 0 || file.Close() != 0) {
        throw WriteError(path, Reason(errno));
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        throw WriteError(path, Reason(errno));
    }
    temporary.Release();
    SyncDirectory(DirectoryOf(target));
    return dropped;
}

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw ReadError(path, Reason(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        throw ReadError(path, Reason(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw ReadError(path, Reason(EISDIR));
    }
    // A pipe or a device in the file's place could block or never end.
    if (!S_ISREG(info.st_mode)) {
        throw ReadError(path, "通常のファイルではありません");
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count == 0) {
            return bytes;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ReadError(path, Reason(errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    Replace(path, bytes, 07777);
}

bool WriteSecretFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return (Replace(path, bytes, S_IRWXU) & (S_IRWXG | S_IRWXO)) != 0;
}

bool OthersCanReplaceFilesIn(const std::filesystem::path& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) {
        return false;
    }
    return (info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0;
}

}  // namespace core
