#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/DurableLines.h"

// Deletions still to do (DELETELIST.txt): keys of messages that a delete row
// asked to delete while their key is in the processed-message list (a mail
// went out for them), and whose deletion has not taken effect: the server
// refused the DELE, or the session ended without QUIT. Such a message counts
// as handled, so only this list makes a later pass delete it, without
// sending anything again. A key is on the disk before its DELE goes out and
// leaves once the QUIT that commits it was answered, so that a kill at any
// moment in between keeps the promise. The file holds one key per line,
// like SENDLIST.txt.
class DeletionList {
public:
    // An empty path keeps the list in memory only.
    explicit DeletionList(std::filesystem::path file = {}) : lines_(std::move(file)) {}

    // Throws core::FileError when the file exists but cannot be read; the
    // list is then empty and its first change replaces the file.
    void Load() { lines_.Load(); }

    [[nodiscard]] bool Contains(std::string_view key) const;
    [[nodiscard]] bool Empty() const { return lines_.Lines().empty(); }
    [[nodiscard]] std::size_t Size() const { return lines_.Lines().size(); }
    [[nodiscard]] const std::vector<std::string>& Keys() const { return lines_.Lines(); }
    // Nothing happens for a key already there.
    void Add(const std::string& key);
    void Remove(std::string_view key);
    void Clear() { lines_.Clear(); }

private:
    DurableLines lines_;
};
