// The condition list: its grid, adding and deleting conditions.

#include <QCheckBox>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>
#include <array>
#include <utility>

#include "app/VestrelMain.h"
#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "core/pass/ConditionLayout.h"
#include "jtext/trim.h"
#include "platform/DrawText.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "platform/TColor.h"

namespace {

const QColor kLime(0, 255, 0);

struct ColumnLook {
    const char* caption;
    int width;
    TAlignment alignment;
    const QString& captionFont;
};

const std::array<ColumnLook, kConditionColumns> kColumns{{
    {"キーワード", 382, taLeftJustify, fonts::kPGothic},
    {"件名", 50, taCenter, fonts::kPGothic},
    {"差出人", 46, taCenter, fonts::kGothic},
    {"本文", 39, taCenter, fonts::kGothic},
    {"処理", 67, taCenter, fonts::kGothic},
}};

// Strips what the original trimming took for blanks: every character up to
// U+0020 at either end. The full-width space stays.
QString TrimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20) {
        ++first;
    }
    while (last > first && text.at(last - 1).unicode() <= 0x20) {
        --last;
    }
    return text.mid(first, last - first);
}

void ClearRow(TStringGrid& grid, int row) {
    for (int col = 0; col < kConditionColumns; ++col) {
        grid.setCells(col, row, QString());
    }
}

}  // namespace

void TfrmVestrelMain::SetUpConditionGrid() {
    TStringGridEx& grid = *sgeJokenItiran;
    grid.setColor(Qt::black);
    grid.setGridFont(TFont{fonts::Make(fonts::kGothic, 12), palette().color(QPalette::WindowText)});
    grid.setFrameShape(QFrame::NoFrame);
    grid.setColCount(kConditionColumns);
    grid.setFixedCols(0);
    grid.setRowCount(1 + kMaxConditions);
    grid.setFixedRows(1);
    grid.setDefaultRowHeight(17);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect |
                    goRowMoving | goThumbTracking);
    grid.setScrollBars(ssVertical);
    grid.setStripeColor(ColorFromTColor(14811135));
    grid.setGridStyle(gsNormal);
    for (int col = 0; col < kConditionColumns; ++col) {
        const ColumnLook& look = kColumns[static_cast<std::size_t>(col)];
        TGridColumn& column = grid.GridColumns().Items(col);
        grid.setColWidths(col, look.width);
        column.setColor(Qt::black);
        column.setFont(TFont{fonts::Make(fonts::kMincho, 12), kLime});
        column.setFixCellFont(
            TFont{fonts::Make(look.captionFont, 12), palette().color(QPalette::WindowText)});
        column.setDataType(dtString);
        column.setCanEdit(true);
        column.setImeMode(imDisable);
        column.setAlignment(look.alignment);
        column.setCaption(QString::fromUtf8(look.caption));
    }
    grid.setOnDrawCell(
        [this](QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState state) {
            sgeJokenItiranDrawCell(canvas, col, row, rect, state);
        });
}

void TfrmVestrelMain::bJokenAddClick() {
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
    ++JokenCount;
    TStringGridEx& grid = *sgeJokenItiran;
    grid.setRow(JokenCount);
    grid.setCells(kKeywordCol, JokenCount, eKeyword->text());
    const QString mark = sjis::ToUnicode(condition_text::kMark);
    const std::array<std::pair<int, const QCheckBox*>, 3> places{
        {{kSubjectCol, chk1}, {kSenderCol, chk2}, {kBodyCol, chk3}}};
    for (const auto& [col, box] : places) {
        grid.setCells(col, JokenCount, box->isChecked() ? mark : QString());
    }
    std::string_view action;
    if (rdo1->isChecked()) {
        action = condition_text::kNotify;
    } else if (rdo2->isChecked()) {
        action = condition_text::kForward;
    } else if (rdo3->isChecked()) {
        action = condition_text::kDelete;
    }
    grid.setCells(kActionCol, JokenCount, sjis::ToUnicode(action));
}

void TfrmVestrelMain::bJokenDelClick() {
    TStringGridEx& grid = *sgeJokenItiran;
    const int current = grid.Row();
    if (grid.Cells(0, current).isEmpty()) {
        return;
    }
    ClearRow(grid, current);
    for (int row = current + 1; row < grid.RowCount(); ++row) {
        for (int col = 0; col < kConditionColumns; ++col) {
            grid.setCells(col, row - 1, grid.Cells(col, row));
        }
    }
    ClearRow(grid, grid.RowCount() - 1);
    // A row below the counted conditions (only a damaged file could leave
    // one) must not take the count below zero.
    JokenCount = std::max(0, JokenCount - 1);
}

void TfrmVestrelMain::sgeJokenItiranDrawCell(QPainter& Canvas, int ACol, int ARow,
                                             const QRect& Rect, TGridDrawState /*State*/) {
    const TStringGridEx& grid = *sgeJokenItiran;
    if (!TrimControls(grid.Cells(0, ARow)).isEmpty()) {
        const QRect band = Rect.adjusted(-2, -2, 2, 2);
        QFont font = Canvas.font();
        const bool current = ARow == grid.Row();
        Canvas.fillRect(band, current ? kLime : QColor(Qt::black));
        Canvas.setPen(current ? QColor(Qt::black) : kLime);
        font.setBold(current);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        Canvas.setFont(font);
    }
    DrawTextEx(Canvas, grid.Cells(ACol, ARow), Rect, ACol == 0 ? DT_LEFT : DT_CENTER);
}
