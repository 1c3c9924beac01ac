#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

namespace core {

// An open file descriptor, closed when the scope ends unless it was closed on
// purpose.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    [[nodiscard]] int get() const { return fd_; }
    // Closing reports write-back errors of some file systems, so it is checked.
    [[nodiscard]] int Close();

private:
    int fd_ = -1;
};

// Writes every byte, going on after a short write or a signal; false on an
// error, with errno set.
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes);

// Makes a change to the directory's entries (a new name, a rename) durable.
// Some file systems refuse fsync on a directory; the data is safe on those
// anyway, so a failure is ignored.
void SyncDirectory(const std::filesystem::path& directory);

}  // namespace core
