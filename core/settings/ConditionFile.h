#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/pass/ConditionLayout.h"

// One line of the condition file: keyword, subject mark, sender mark, body
// mark and action name, joined by TAB, and a sixth field with the name of
// the one mailbox the row is for, only when it is for one. An older version
// reads the first five and drops the sixth, so such a row is for every
// mailbox there.
using ConditionCells = std::array<std::string, kConditionColumns>;

// The cells of one line: TAB-separated fields fill the cells from the left, a
// missing field leaves its cell empty, a seventh and further fields are
// dropped, and a TAB after the sixth field adds nothing.
[[nodiscard]] ConditionCells ParseConditionLine(std::string_view line);

// The grid rows of the file's lines: one row a line, an empty line too, at
// most kMaxConditions.
[[nodiscard]] std::vector<ConditionCells> ConditionRowsOf(const std::vector<std::string>& lines);

// The file's lines for the grid rows in order, up to the first row whose
// keyword is empty (a keyword of blanks is not empty). A row for every
// mailbox has five fields, as the file had before rows could be limited.
[[nodiscard]] std::vector<std::string> ConditionLinesOf(const std::vector<ConditionCells>& rows);

// A row whose mailbox cell is `mailboxCell` applies to the mailbox named
// `mailboxName` (both Shift_JIS): the cell is empty or holds that name.
[[nodiscard]] bool RowAppliesTo(std::string_view mailboxCell, std::string_view mailboxName);
// The rows, in order, that apply to the mailbox: what its check is given.
[[nodiscard]] std::vector<ConditionCells> ConditionRowsFor(const std::vector<ConditionCells>& rows,
                                                           std::string_view mailboxName);
// A mailbox was renamed: the rows limited to it follow. The number of rows
// changed; nothing changes for an empty `from`.
std::size_t RenameMailboxInRows(std::vector<ConditionCells>& rows, std::string_view from,
                                std::string_view to);
// A mailbox was removed: the rows limited to it go, the others keep their
// order. The number of rows removed; nothing goes for an empty name.
std::size_t DropRowsOfMailbox(std::vector<ConditionCells>& rows, std::string_view name);
