/*
 * Keeps keys in insertion order in keys_, with index_ answering Contains. Assign replaces
 * everything with the given lines.
 */
#include "app/SendList.h"

void SendList::Append(std::string key) {
    keys_.push_back(std::move(key));
    index_.insert(keys_.back());
}

bool SendList::Contains(std::string_view key) const {
    return index_.contains(key);
}

void SendList::Clear() {
    index_.clear();
    keys_.clear();
}

void SendList::Assign(const std::vector<std::string>& lines) {
    Clear();
    for (const std::string& line : lines) {
        Append(line);
    }
}
