// The condition list: its grid, adding and deleting conditions.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <array>
#include <utility>

#include "app/ConditionGrid.h"
#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/pass/ConditionLayout.h"
#include "jtext/trim.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"

// Manages the condition grid, whose condition rows are 1 to kMaxConditions. JokenCount is the last
// row in use: bJokenAddClick checks the editor fields and writes the next row, and bJokenDelClick
// removes the current row. ConditionRows and ShowConditionRows convert between the grid's text and
// stored cells, and ShowConditionRows also recounts JokenCount. ShowMailboxChoices refills the
// editor's mailbox combo, with "すべて" at index 0. Cell drawing goes through sgeJokenItiranDrawCell
// to condition_grid::DrawCell.
void TfrmVestrelMain::SetUpConditionGrid() {
    condition_grid::SetUp(*sgeJokenItiran, palette().color(QPalette::WindowText));
    sgeJokenItiran->setOnDrawCell(
        [this](QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState state) {
            sgeJokenItiranDrawCell(canvas, col, row, rect, state);
        });
}

void TfrmVestrelMain::bJokenAddClick() {
    // The limit is checked first, so a full grid refuses the row before any field is checked and
    // nothing changes.
    if (JokenCount >= kMaxConditions) {
        msgbox::Error(this, QStringLiteral("条件の指定は最大10件までです."));
        return;
    }
    // TextOf refuses a keyword that the condition file could not hold.
    if (jtext::TrimSjis(TextOf(eKeyword)).empty()) {
        msgbox::Error(this, QStringLiteral("対象キーワードが未入力です."));
        eKeyword->setFocus();
        return;
    }
    if (!chk1->isChecked() && !chk2->isChecked() && !chk3->isChecked()) {
        msgbox::Error(this, QStringLiteral("チェック対象が一つも選択されていません."));
        return;
    }
    // The count goes up before the cells are written, so the new count is also the new row's
    // index.
    ++JokenCount;
    TStringGridEx& grid = *sgeJokenItiran;
    grid.setRow(JokenCount);
    grid.setCells(kKeywordCol, JokenCount, eKeyword->text());
    const QString mark = sjis::ToUnicode(condition_text::kMark);
    // Each check box owns one column. An unchecked box writes an empty string, which clears any
    // mark left in that row.
    const std::array<std::pair<int, const QCheckBox*>, 3> places{
        {{kSubjectCol, chk1}, {kSenderCol, chk2}, {kBodyCol, chk3}}};
    for (const auto& [col, box] : places) {
        grid.setCells(col, JokenCount, box->isChecked() ? mark : QString());
    }
    // With no action radio checked, EditorAction returns an empty view and the cell stays empty.
    grid.setCells(kActionCol, JokenCount, sjis::ToUnicode(EditorAction()));
    grid.setCells(kMailboxCol, JokenCount,
                  cboJokenMailbox->currentIndex() > 0 ? cboJokenMailbox->currentText() : QString());
}

// Takes the first checked radio in the order rdo1, rdo2, rdo3.
std::string_view TfrmVestrelMain::EditorAction() const {
    if (rdo1->isChecked()) {
        return condition_text::kNotify;
    }
    if (rdo2->isChecked()) {
        return condition_text::kForward;
    }
    if (rdo3->isChecked()) {
        return condition_text::kDelete;
    }
    return {};
}

void TfrmVestrelMain::bJokenDelClick() {
    TStringGridEx& grid = *sgeJokenItiran;
    const int current = grid.Row();
    // An empty column 0 means the row holds no condition, so nothing is removed and the count
    // stays the same.
    if (grid.Cells(0, current).isEmpty()) {
        return;
    }
    condition_grid::RemoveRow(grid, current);
    // A row below the counted conditions (only a damaged file could leave
    // one) must not take the count below zero.
    JokenCount = std::max(0, JokenCount - 1);
}

void TfrmVestrelMain::sgeJokenItiranDrawCell(QPainter& Canvas, int ACol, int ARow,
                                             const QRect& Rect, TGridDrawState /*State*/) {
    condition_grid::DrawCell(Canvas, *sgeJokenItiran, ACol, ARow, Rect);
}

std::vector<ConditionCells> TfrmVestrelMain::ConditionRows() const {
    std::vector<ConditionCells> rows;
    // Returns kMaxConditions rows whatever JokenCount is, and empty rows are included.
    for (int row = 1; row <= kMaxConditions; ++row) {
        ConditionCells cells;
        for (std::size_t col = 0; col < cells.size(); ++col) {
            cells[col] = StoredCell(sgeJokenItiran->Cells(static_cast<int>(col), row));
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

void TfrmVestrelMain::ShowConditionRows(const std::vector<ConditionCells>& rows) {
    JokenCount = 0;
    // Every row is written, and rows past the end of the vector are cleared.
    for (int row = 1; row <= kMaxConditions; ++row) {
        const std::size_t index = std::size_t(row - 1);
        for (int col = 0; col < kConditionColumns; ++col) {
            sgeJokenItiran->setCells(
                col, row,
                index < rows.size() ? ShownText(rows[index][std::size_t(col)]) : QString());
        }
        // JokenCount becomes the last row with a keyword, so gaps count too. With keywords only at
        // indexes 0 and 2, JokenCount is 3.
        if (index < rows.size() && !rows[index][kKeywordCol].empty()) {
            JokenCount = row;
        }
    }
}

// "すべて" first: a row for every mailbox.
void TfrmVestrelMain::ShowMailboxChoices() {
    const bool several = mailboxes_.size() > 1;
    const QString chosen = cboJokenMailbox->currentText();
    cboJokenMailbox->clear();
    cboJokenMailbox->addItem(QStringLiteral("すべて"));
    for (const auto& mailbox : mailboxes_) {
        cboJokenMailbox->addItem(sjis::ToUnicode(mailbox->entry.name));
    }
    // If the earlier choice is gone, for example after a rename, findText gives -1, and max turns
    // that into 0, which is "すべて".
    cboJokenMailbox->setCurrentIndex(std::max(0, cboJokenMailbox->findText(chosen)));
    lblJokenMailbox->setVisible(several);
    cboJokenMailbox->setVisible(several);
    condition_grid::ShowMailboxColumn(*sgeJokenItiran, several);
}
