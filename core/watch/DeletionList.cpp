/*
 * Holds each key as one line of a DurableLines file; Add skips a key already listed, and Remove
 * drops every line equal to the key.
 */
#include "core/watch/DeletionList.h"

#include <algorithm>

bool DeletionList::Contains(std::string_view key) const {
    const auto& keys = lines_.Lines();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void DeletionList::Add(const std::string& key) {
    if (!Contains(key)) {
        lines_.Append(key);
    }
}

void DeletionList::Remove(std::string_view key) {
    (void)lines_.RemoveIf([&](const std::string& line) { return line == key; });
}
