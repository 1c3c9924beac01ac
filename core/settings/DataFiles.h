#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// The data files, all in the current working directory.
inline constexpr std::string_view kSettingsFileName = "Vestrel.ini";
inline constexpr std::string_view kPasswordFileName = "pop3init";
// The SMTP password, kept like the POP3 one.
inline constexpr std::string_view kSmtpPasswordFileName = "smtpinit";
// The OAuth2 refresh token and the OAuth2 client's secret, kept the same way
// when the desktop's keyring is not used.
inline constexpr std::string_view kRefreshTokenFileName = "oauthinit";
inline constexpr std::string_view kClientSecretFileName = "clientinit";
// The unique ids of the messages already examined (ExaminedMessages).
inline constexpr std::string_view kExaminedFileName = "EXAMINED.txt";
inline constexpr std::string_view kJobLogFileName = "JOBLOG.txt";
inline constexpr std::string_view kConditionFileName = "CONDITIONS.txt";
inline constexpr std::string_view kSendListFileName = "SENDLIST.txt";
// Deletions still to do of handled messages (DeletionList), and the copies
// that messages not yet handled already had (CopyList).
inline constexpr std::string_view kDeleteListFileName = "DELETELIST.txt";
inline constexpr std::string_view kCopyListFileName = "COPYLIST.txt";
// Messages the user kept when the deletion guard asked (one key per line).
inline constexpr std::string_view kKeepListFileName = "KEEPLIST.txt";

// Above this many processed-message keys the start-up recommends initialising
// the list; nothing is cut.
inline constexpr std::size_t kSendListWarningLimit = 5000;

// Files that existed at start but could not be read (or, for the password
// file, not decoded). Until what the program holds for such a file differs
// from what it held after the start, saving leaves the file alone: writing
// the empty start state would replace content that was never seen.
class UnreadFiles {
public:
    // `contentAtStart` is what a save would have written right after the start.
    void Remember(std::string_view file, std::string contentAtStart) {
        held_.insert_or_assign(std::string(file), std::move(contentAtStart));
    }
    [[nodiscard]] bool MayWrite(std::string_view file, std::string_view contentNow) const {
        const auto found = held_.find(file);
        return found == held_.end() || found->second != contentNow;
    }
    [[nodiscard]] bool IsHeld(std::string_view file) const { return held_.contains(file); }
    // The file has been written; from now on it is saved as usual.
    void Written(std::string_view file) {
        if (const auto found = held_.find(file); found != held_.end()) {
            held_.erase(found);
        }
    }

private:
    std::map<std::string, std::string, std::less<>> held_;
};

// Values shown in the controls whose Shift_JIS bytes do not come back the same
// from the control's Unicode text (bytes that are not valid Shift_JIS, or one
// of the characters that code page 932 holds twice). While a control still
// shows such a text, saving writes the bytes that were read, untouched.
class LoadedBytes {
public:
    void Remember(std::string shownUtf8, std::string bytes) {
        bytes_.insert_or_assign(std::move(shownUtf8), std::move(bytes));
    }
    [[nodiscard]] const std::string* Find(std::string_view shownUtf8) const {
        const auto found = bytes_.find(shownUtf8);
        return found == bytes_.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, std::string, std::less<>> bytes_;
};

// What the window remembers of its data files between start and close.
struct DataFileState {
    UnreadFiles unread;
    LoadedBytes loaded;
    // The log view's size when the file was last read or written: a check
    // that changed it has the file written.
    long long savedLogCharacters = 0;
    long long savedLogLines = 0;
};
