/*
 * Maps a mailbox id to relative paths for its own files, and creates or removes the directory
 * where a further mailbox keeps them. FilesOfMailbox only builds names; PrepareMailboxDirectory
 * has to run before a further mailbox's files are written there. Both PrepareMailboxDirectory,
 * when it makes the directory, and RemoveMailboxFiles sync the working directory so that the
 * change is recorded.
 */
#include "core/settings/MailboxFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/files/AtomicFile.h"
#include "core/files/Descriptor.h"
#include "core/settings/DataFiles.h"

namespace {

// Read, write and search for the owner only (0700).
constexpr mode_t kOwnerOnly = S_IRWXU;

std::string DirectoryName(int id) {
    return "MAILBOX" + std::to_string(id);
}

// The first mailbox's empty directory leaves bare names in the working directory. Id 3 gives
// "MAILBOX3/EXAMINED.txt".
std::string In(const std::string& directory, std::string_view name) {
    return directory.empty() ? std::string(name) : directory + '/' + std::string(name);
}

core::FileError DirectoryError(const std::string& directory, const std::string& reason) {
    return core::FileError(
        directory, "メールボックスのフォルダー「" + directory + "」を使えません (" + reason + ").");
}

// What is at `directory` must be a directory of ours, not reached through a
// link; it is made owner-only if it is not.
void CheckOurs(const std::string& directory, const struct stat& status) {
    // The status comes from lstat, so a link is seen as a link, not as its target.
    if (S_ISLNK(status.st_mode)) {
        throw DirectoryError(directory, "シンボリックリンクです");
    }
    if (!S_ISDIR(status.st_mode)) {
        throw DirectoryError(directory, "フォルダーではありません");
    }
    if (status.st_uid != ::geteuid()) {
        throw DirectoryError(directory, "ほかのユーザーのフォルダーです");
    }
    // Only group or other bits trigger a chmod, and it keeps just the owner bits, so mode 0750
    // becomes 0700.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        ::chmod(directory.c_str(), status.st_mode & kOwnerOnly) != 0) {
        throw DirectoryError(directory, std::strerror(errno));
    }
}

}  // namespace

MailboxFiles FilesOfMailbox(int id) {
    if (id < kFirstMailboxId) {
        throw std::invalid_argument("メールボックスの番号 " + std::to_string(id) +
                                    " は使えません.");
    }
    MailboxFiles files;
    if (id != kFirstMailboxId) {
        files.directory = DirectoryName(id);
    }
    const std::string& at = files.directory;
    files.sendList = In(at, kSendListFileName);
    files.examined = In(at, kExaminedFileName);
    files.deleteList = In(at, kDeleteListFileName);
    files.copyList = In(at, kCopyListFileName);
    files.keepList = In(at, kKeepListFileName);
    files.password = In(at, kPasswordFileName);
    files.smtpPassword = In(at, kSmtpPasswordFileName);
    files.refreshToken = In(at, kRefreshTokenFileName);
    files.clientSecret = In(at, kClientSecretFileName);
    return files;
}

void PrepareMailboxDirectory(const MailboxFiles& files) {
    const std::string& directory = files.directory;
    if (directory.empty()) {
        return;
    }
    struct stat status {};
    // An existing entry is checked, never made again.
    if (::lstat(directory.c_str(), &status) == 0) {
        CheckOurs(directory, status);
        return;
    }
    // Any failure other than a missing entry, such as a denied search of the working directory,
    // stops here.
    if (errno != ENOENT) {
        throw DirectoryError(directory, std::strerror(errno));
    }
    // EEXIST is tolerated because something may take the name between lstat and mkdir. The next
    // lstat catches it.
    if (::mkdir(directory.c_str(), kOwnerOnly) != 0 && errno != EEXIST) {
        throw DirectoryError(directory, std::strerror(errno));
    }
    // Whatever took the name in between is checked like one found there.
    if (::lstat(directory.c_str(), &status) != 0) {
        throw DirectoryError(directory, std::strerror(errno));
    }
    CheckOurs(directory, status);
    core::SyncDirectory(".");
}

void RemoveMailboxFiles(int id) {
    // The first mailbox has no directory of its own; its files sit beside the shared files.
    if (id == kFirstMailboxId) {
        throw std::invalid_argument("最初のメールボックスのファイルは削除できません.");
    }
    const std::string directory = FilesOfMailbox(id).directory;
    std::error_code error;
    // remove_all does not follow a link: a link in the directory's place goes
    // alone, and so does every link inside.
    std::filesystem::remove_all(directory, error);
    // remove_all reports no error when nothing is there, so a mailbox without a directory passes.
    if (error) {
        throw core::FileError(directory, "メールボックスのフォルダー「" + directory +
                                             "」を削除できません (" + error.message() + ").");
    }
    core::SyncDirectory(".");
}
