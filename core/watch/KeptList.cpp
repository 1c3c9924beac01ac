/*
 * Mirrors the durable line file in a hash set for lookups.
 */
#include "core/watch/KeptList.h"

void KeptList::Load() {
    keys_.clear();
    lines_.Load();
    keys_.insert(lines_.Lines().begin(), lines_.Lines().end());
}

void KeptList::Add(const std::string& key) {
    // Duplicate keys never reach the file.
    if (!Contains(key)) {
        lines_.Append(key);
        keys_.insert(key);
    }
}

void KeptList::Clear() {
    lines_.Clear();
    keys_.clear();
}
