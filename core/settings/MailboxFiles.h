#pragma once

#include <string>

// Where one mailbox keeps its files. The first mailbox (id 1) keeps them in
// the working directory under the names it always had; a further mailbox
// keeps the same names in a directory of its own beside the settings file,
// MAILBOX<id>/, so that each mailbox has its own processed-message list,
// examined memory, deletions and copies to do, and passwords. The settings
// file, the conditions and the job log are shared.
struct MailboxFiles {
    std::string directory;  // empty for the first mailbox
    std::string sendList;
    std::string examined;
    std::string deleteList;
    std::string copyList;
    std::string keepList;
    std::string password;
    std::string smtpPassword;
    std::string refreshToken;
    std::string clientSecret;

    bool operator==(const MailboxFiles&) const = default;
};

inline constexpr int kFirstMailboxId = 1;

// The paths, relative to the working directory. Throws std::invalid_argument
// for an id below 1.
[[nodiscard]] MailboxFiles FilesOfMailbox(int id);

// Makes the mailbox's directory, owner-only (0700), unless it is there; a
// directory of ours that others may enter is made owner-only. Nothing for
// the first mailbox. Throws core::FileError when it cannot be made, or when
// what is there is not a directory of ours (a symbolic link, a file, another
// user's directory): files of the mailbox would go where someone else chose.
void PrepareMailboxDirectory(const MailboxFiles& files);

// Removes every file of a further mailbox with its directory; nothing
// happens when there is none. Throws std::invalid_argument for the first
// mailbox, whose files are the working directory's, and core::FileError when
// something cannot be removed. A symbolic link in the directory's place is
// removed, never followed.
void RemoveMailboxFiles(int id);
