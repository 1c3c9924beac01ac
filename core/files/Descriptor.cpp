/*
 * Implements the owning descriptor and the low-level write and directory-sync helpers that the
 * atomic and append writers use.
 */
#include "core/files/Descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace core {

Descriptor::~Descriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int Descriptor::Close() {
    // fd_ becomes -1 before the close, so the destructor never closes the same number again, even
    // when close fails.
    return ::close(std::exchange(fd_, -1));
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A short write drops the bytes taken and loops for the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void SyncDirectory(const std::filesystem::path& directory) {
    Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

}  // namespace core
