#pragma once

#include <array>
#include <string_view>

// The check intervals the user can choose, in minutes, in the list's order,
// and the one a new settings file (or a value not in the list) gets.
inline constexpr std::array<std::string_view, 9> kIntervalItems = {"1",  "3",  "5",   "10", "20",
                                                                   "30", "60", "120", "180"};
inline constexpr int kDefaultIntervalIndex = 3;
inline constexpr std::string_view kDefaultIntervalItem = kIntervalItems[kDefaultIntervalIndex];

[[nodiscard]] constexpr int IntervalMinutesOf(std::string_view item) {
    int minutes = 0;
    for (const char digit : item) {
        minutes = minutes * 10 + (digit - '0');
    }
    return minutes;
}
inline constexpr int kDefaultIntervalMinutes = IntervalMinutesOf(kDefaultIntervalItem);
