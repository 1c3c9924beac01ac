#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The processed-message list: every key in the order it was added, duplicates
// kept (the list file is written back exactly so), with a hash index beside it
// so that a lookup costs the same with 200,000 keys as with 100.
class SendList {
public:
    using const_iterator = std::deque<std::string>::const_iterator;

    SendList() = default;
    // The index points into the stored keys, so a copy would point into the
    // wrong list.
    SendList(const SendList&) = delete;
    SendList& operator=(const SendList&) = delete;

    void Append(std::string key);
    // Whole key, byte for byte.
    [[nodiscard]] bool Contains(std::string_view key) const;
    void Clear();
    // Replaces the whole list, one key per line, in order.
    void Assign(std::vector<std::string> lines);

    [[nodiscard]] std::size_t Size() const { return keys_.size(); }
    [[nodiscard]] bool Empty() const { return keys_.empty(); }
    [[nodiscard]] const_iterator begin() const { return keys_.begin(); }
    [[nodiscard]] const_iterator end() const { return keys_.end(); }

private:
    // A deque never moves its elements on push_back, so the views in the
    // index stay valid as the list grows.
    std::deque<std::string> keys_;
    std::unordered_set<std::string_view> index_;
};
