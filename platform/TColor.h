#pragma once

#include <QColor>
#include <cstdint>

// Colours given as the window toolkit's numbers: 0x00BBGGRR.
[[nodiscard]] inline QColor ColorFromTColor(std::uint32_t value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}
