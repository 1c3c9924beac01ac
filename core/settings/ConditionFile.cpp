/*
 * Converts between the condition file's TAB-separated lines and fixed-size rows of cells, and
 * selects, renames or drops rows by their mailbox cell. ConditionRowsOf turns the file's lines
 * into grid rows and ConditionLinesOf turns the rows back into lines. The mailbox helpers keep
 * rows in step when a mailbox is renamed or removed.
 */
#include "core/settings/ConditionFile.h"

#include <algorithm>
#include <iterator>

ConditionCells ParseConditionLine(std::string_view line) {
    constexpr int kLastColumn = kConditionColumns - 1;
    ConditionCells cells;
    std::string cell;
    // Starting at -1 lets the first TAB close cell 0. For "a\tb", the TAB stores "a" in cell 0,
    // and the end of the line stores "b" in cell 1.
    int column = -1;
    for (char byte : line) {
        if (byte != '\t') {
            cell += byte;
            continue;
        }
        // A TAB that would close a cell past the last column ends parsing, and the rest of the
        // line is dropped.
        if (++column > kLastColumn) {
            return cells;
        }
        cells[static_cast<std::size_t>(column)] = std::move(cell);
        cell.clear();
    }
    // An empty trailing field is skipped because its cell is already empty.
    if (!cell.empty() && ++column <= kLastColumn) {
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
        // Rows after the first empty keyword are never written, even when they hold text.
        if (cells[kKeywordCol].empty()) {
            break;
        }
        std::string line = cells[0];
        // Every rule column is written, even an empty one, so each field keeps its position in the
        // line.
        for (int col = 1; col < kRuleColumns; ++col) {
            line.append(1, '\t').append(cells[static_cast<std::size_t>(col)]);
        }
        // The mailbox field goes on only when it is set, so a row for every mailbox keeps the
        // five-field form.
        if (const auto& mailbox = cells[kMailboxCol]; !mailbox.empty()) {
            line.append(1, '\t').append(mailbox);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool RowAppliesTo(std::string_view mailboxCell, std::string_view mailboxName) {
    return mailboxCell.empty() || mailboxCell == mailboxName;
}

std::vector<ConditionCells> ConditionRowsFor(const std::vector<ConditionCells>& rows,
                                             std::string_view mailboxName) {
    std::vector<ConditionCells> applying;
    std::copy_if(
        rows.begin(), rows.end(), std::back_inserter(applying),
        [&](const ConditionCells& cells) { return RowAppliesTo(cells[kMailboxCol], mailboxName); });
    return applying;
}

std::size_t RenameMailboxInRows(std::vector<ConditionCells>& rows, std::string_view from,
                                std::string_view to) {
    std::size_t changed = 0;
    // An empty `from` would match every row for all mailboxes (an empty cell) and tie them all to
    // `to`.
    if (from.empty()) {
        return changed;
    }
    for (auto& cells : rows) {
        if (cells[kMailboxCol] == from) {
            cells[kMailboxCol] = to;
            ++changed;
        }
    }
    return changed;
}

std::size_t DropRowsOfMailbox(std::vector<ConditionCells>& rows, std::string_view name) {
    // For the same reason, an empty name would drop every row meant for all mailboxes.
    if (name.empty()) {
        return 0;
    }
    return std::erase_if(rows,
                         [&](const ConditionCells& cells) { return cells[kMailboxCol] == name; });
}
