#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/files/DurableLines.h"

// Messages the user chose to keep when the deletion guard asked about them
// (KEEPLIST.txt): no delete row deletes them, and the guard never asks about
// them again. Each key is on the disk before the call that adds it returns,
// so the answer outlives a crash or a restart; one key per line, like
// SENDLIST.txt.
class KeptList {
public:
    // An empty path keeps the list in memory only.
    explicit KeptList(std::filesystem::path file = {}) : lines_(std::move(file)) {}

    // Throws core::FileError when the file exists but cannot be read; the
    // list is then empty and its first change replaces the file.
    void Load();

    [[nodiscard]] bool Contains(std::string_view key) const { return keys_.contains(key); }
    [[nodiscard]] bool Empty() const { return keys_.empty(); }
    // Nothing happens for a key already there.
    void Add(const std::string& key);
    void Clear();

private:
    // Looked up by string_view, so that a lookup copies no key.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };

    DurableLines lines_;
    std::unordered_set<std::string, Hash, std::equal_to<>> keys_;
};
