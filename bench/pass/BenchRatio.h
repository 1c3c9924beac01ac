#pragma once

#include <cstdio>
#include <map>
#include <string>

// One line of a benchmark's summary: the best time of `ours` next to the best
// of `reference` from the same run, their ratio, and the goal (0: none).
inline void PrintRatio(const std::map<std::string, double>& bestSeconds, int width,
                       const std::string& what, const std::string& ours,
                       const std::string& reference, double goal) {
    const auto a = bestSeconds.find(ours);
    const auto b = bestSeconds.find(reference);
    if (a == bestSeconds.end() || b == bestSeconds.end()) {
        std::printf("%s: not measured\n", what.c_str());
        return;
    }
    const double oursMs = a->second * 1000;
    const double referenceMs = b->second * 1000;
    std::printf("%-*s %8.1f ms / %8.1f ms = %6.3fx", width, what.c_str(), oursMs, referenceMs,
                oursMs / referenceMs);
    if (goal > 0) {
        std::printf(" (goal <= %gx)\n", goal);
    } else {
        std::printf("\n");
    }
}
