#include "core/watch/SendList.h"

#include <utility>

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

void SendList::Assign(std::vector<std::string> lines) {
    Clear();
    // Sized once: a list file of many thousand keys would otherwise rehash
    // the index again and again while it loads.
    index_.reserve(lines.size());
    for (std::string& line : lines) {
        Append(std::move(line));
    }
}
