#include "core/settings/ConditionFile.h"

#include <algorithm>

ConditionCells ParseConditionLine(std::string_view line) {
    ConditionCells cells;
    std::string cell;
    int column = -1;
    for (char byte : line) {
        if (byte != '\t') {
            cell += byte;
            continue;
        }
        if (++column > 4) {
            return cells;
        }
        cells[static_cast<std::size_t>(column)] = std::move(cell);
        cell.clear();
    }
    if (!cell.empty() && ++column <= 4) {
        cells[static_cast<std::size_t>(column)] = std::move(cell);
    }
    return cells;
}

std::vector<ConditionCells> ConditionRowsOf(const std::vector<std::string>& lines) {
    std::vector<ConditionCells> rows;
    const std::size_t count = std::min(lines.size(), std::size_t{kMaxConditions});
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        rows.push_back(ParseConditionLine(lines[i]));
    }
    return rows;
}

std::vector<std::string> ConditionLinesOf(const std::vector<ConditionCells>& rows) {
    std::vector<std::string> lines;
    for (const auto& cells : rows) {
        if (cells[0].empty()) {
            break;
        }
        lines.push_back(cells[0] + '\t' + cells[1] + '\t' + cells[2] + '\t' + cells[3] + '\t' +
                        cells[4]);
    }
    return lines;
}
