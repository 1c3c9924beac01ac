#pragma once

#include <QColor>
#include <QString>

#include <memory>

#include "platform/Collection.h"
#include "platform/Font.h"
#include "platform/ImeMode.h"

class TStringGridEx;
class TGridColumns;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TInputDataType { dtString, dtInteger };

// The settings of one grid column. A new column takes the grid's colour and
// font; its fixed-cell font starts as a copy of its data font.
class TGridColumn : public TCollectionItem {
public:
    explicit TGridColumn(TGridColumns& columns);

    [[nodiscard]] TAlignment Alignment() const { return alignment_; }
    void setAlignment(TAlignment alignment);
    [[nodiscard]] bool CanEdit() const { return canEdit_; }
    void setCanEdit(bool canEdit) { canEdit_ = canEdit; }
    [[nodiscard]] QColor Color() const { return color_; }
    void setColor(const QColor& color);
    // Shown in row 0 when that row is fixed and its cell is empty. An empty
    // caption is kept as a single space.
    [[nodiscard]] QString Caption() const { return caption_; }
    void setCaption(const QString& caption);
    [[nodiscard]] TInputDataType DataType() const { return dataType_; }
    void setDataType(TInputDataType type) { dataType_ = type; }
    [[nodiscard]] QString DisplayMask() const { return displayMask_; }
    void setDisplayMask(const QString& mask) { displayMask_ = mask; }
    [[nodiscard]] const TFont& FixCellFont() const { return fixCellFont_; }
    void setFixCellFont(const TFont& font);
    [[nodiscard]] const TFont& Font() const { return font_; }
    void setFont(const TFont& font);
    [[nodiscard]] TImeMode ImeMode() const { return imeMode_; }
    void setImeMode(TImeMode mode) { imeMode_ = mode; }
    [[nodiscard]] bool MultiLine() const { return multiLine_; }
    void setMultiLine(bool on) { multiLine_ = on; }
    [[nodiscard]] bool Wordwrap() const { return wordwrap_; }
    void setWordwrap(bool on);

private:
    TAlignment alignment_ = taLeftJustify;
    bool canEdit_ = true;
    QColor color_;
    QString caption_;
    TInputDataType dataType_ = dtString;
    QString displayMask_;
    TFont fixCellFont_;
    TFont font_;
    TImeMode imeMode_ = imDisable;
    bool multiLine_ = false;
    bool wordwrap_ = false;
};

// One TGridColumn per column of the owning grid. Adding or removing items
// sets the grid's ColCount to the item count, except while the grid itself
// brings the items in step with its column count.
class TGridColumns : public TCollection {
public:
    explicit TGridColumns(TStringGridEx& grid) : grid_(grid) {}

    [[nodiscard]] TStringGridEx& Grid() const { return grid_; }
    [[nodiscard]] TStringGridEx& Owner() const { return grid_; }
    [[nodiscard]] TGridColumn& Items(int index) const;
    TGridColumn& Add();

protected:
    [[nodiscard]] std::unique_ptr<TCollectionItem> CreateItem() override;
    void Update(TCollectionItem* item) override;

private:
    friend class TStringGridEx;

    TStringGridEx& grid_;
    bool synchronizing_ = true;
};
