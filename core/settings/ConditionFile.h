#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/pass/ConditionLayout.h"

// One line of the condition file: keyword, subject mark, sender mark, body
// mark and action name, joined by TAB.
using ConditionCells = std::array<std::string, kConditionColumns>;

// The cells of one line: TAB-separated fields fill the cells from the left, a
// missing field leaves its cell empty, a sixth and further fields are dropped,
// and a TAB after the fifth field adds nothing.
[[nodiscard]] ConditionCells ParseConditionLine(std::string_view line);

// The grid rows of the file's lines: one row a line, an empty line too, at
// most kMaxConditions.
[[nodiscard]] std::vector<ConditionCells> ConditionRowsOf(const std::vector<std::string>& lines);

// The file's lines for the grid rows in order, up to the first row whose
// keyword is empty (a keyword of blanks is not empty).
[[nodiscard]] std::vector<std::string> ConditionLinesOf(const std::vector<ConditionCells>& rows);
