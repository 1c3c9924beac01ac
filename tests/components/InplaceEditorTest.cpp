/*
 * Tests the in-place editor of TStringGridEx: how typed, pasted and cut text reaches the cell for
 * integer, string and read-only columns, which column settings the editor takes on, and which keys
 * the editor keeps and which it leaves to the grid. The EditorTest fixture turns editing on and
 * makes (1,1) the current cell; OpenEditor seeds the cell text, opens the editor and hands it back
 * as TInplaceEditEx. Most tests read grid.Cells while the editor is still open, so they expect
 * each keystroke to be written through to the cell at once. The parameterised suites list each
 * case as a row of inputs and expected results, with the case's name used as the test name.
 */
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "components/InplaceEditEx.h"
#include "components/StringGridEx.h"

namespace {

// A grid with editing on; column 1 is the column under test, row 1 the row.
class EditorTest : public ::testing::Test {
protected:
    EditorTest() {
        grid.resize(400, 200);
        grid.setRowCount(4);
        grid.setOptions(grid.Options() | goEditing);
        grid.setCol(1);
        grid.setRow(1);
    }

    // Column item 1 carries the settings (data type, edit permission, IME mode, colour) for the
    // cell under test.
    TGridColumn& Column() { return grid.GridColumns().Items(1); }

    // The cell text is set before the editor opens so the editor starts from it. EXPECT is used
    // instead of ASSERT because gtest's ASSERT macros only work in functions returning void.
    TInplaceEditEx& OpenEditor(const QString& cellText = {}) {
        grid.setCells(1, 1, cellText);
        grid.setEditorMode(true);
        auto* editor = dynamic_cast<TInplaceEditEx*>(grid.InplaceEditor());
        EXPECT_NE(editor, nullptr);
        EXPECT_TRUE(grid.EditorMode());
        return *editor;
    }

    TStringGridEx grid;
};

// Stored and shown text can differ: the cell gets the number, the editor keeps what was typed.
struct IntegerCase {
    const char* name;
    const char* typed;
    const char* stored;
    const char* shown;
};

class IntegerColumnTest : public EditorTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerColumnTest, TypedTextIsStoredAsAnInteger) {
    Column().setDataType(dtInteger);
    TInplaceEditEx& editor = OpenEditor();
    // keyClicks sends each character as its own key event, so every keystroke passes the integer
    // check on its own.
    QTest::keyClicks(&editor, QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(grid.Cells(1, 1), QString::fromUtf8(GetParam().stored));
    EXPECT_EQ(editor.Text(), QString::fromUtf8(GetParam().shown));
}

// For example "007" shows as typed but stores "7"; "-" alone stores "-0"; "7\b" types 7 then
// backspaces it, leaving both empty; "+", letters and the point never reach the text.
INSTANTIATE_TEST_SUITE_P(Typing, IntegerColumnTest,
                         ::testing::Values(IntegerCase{"MinusAloneStoresMinusZero", "-", "-0", "-"},
                                           IntegerCase{"LeadingZerosDropped", "007", "7", "007"},
                                           IntegerCase{"PlusAloneRefusedSilently", "+5", "5", "5"},
                                           IntegerCase{"NegativeNumber", "-42", "-42", "-42"},
                                           IntegerCase{"LettersCannotBeTyped", "1a2B", "12", "12"},
                                           IntegerCase{"PointPutBackSilently", "1.5", "15", "15"},
                                           IntegerCase{"ClearedTextStoredEmpty", "7\b", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// cell is the starting text, caret where the paste goes in, and shown, stored and caretAfter the
// results. For LettersPutThePreviousTextBack, "abc" pasted at 1 into "123" would give "1abc23"
// with the caret at 4; the text goes back to "123" and the caret ends at 3. For
// SignedNumberStoredPlain the editor keeps "+5" while the cell stores "5".
struct PasteCase {
    const char* name;
    const char* cell;
    int caret;
    const char* pasted;
    const char* shown;
    const char* stored;
    int caretAfter;
};

class IntegerPasteTest : public EditorTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(IntegerPasteTest, PastedTextIsStoredOrPutBack) {
    const PasteCase& c = GetParam();
    Column().setDataType(dtInteger);
    TInplaceEditEx& editor = OpenEditor(QString::fromUtf8(c.cell));
    // The caret position decides where in the existing text the clipboard text is inserted.
    editor.setSelStart(c.caret);
    QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
    editor.paste();
    EXPECT_EQ(editor.Text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(grid.Cells(1, 1), QString::fromUtf8(c.stored));
    EXPECT_EQ(editor.SelStart(), c.caretAfter);
}

// A refused paste leaves the caret one before where the paste put it.
INSTANTIATE_TEST_SUITE_P(
    Pastes, IntegerPasteTest,
    ::testing::Values(PasteCase{"LettersPutThePreviousTextBack", "123", 1, "abc", "123", "123", 3},
                      PasteCase{"SignedNumberStoredPlain", "", 0, "+5", "+5", "5", 2},
                      PasteCase{"TooLargePutBack", "9", 1, "99999999999", "9", "9", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A column with no data type set keeps leading zeros, spaces and letters unchanged.
TEST_F(EditorTest, StringColumnStoresTextAsTyped) {
    TInplaceEditEx& editor = OpenEditor();
    QTest::keyClicks(&editor, QStringLiteral("007 x"));
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("007 x"));
}

// attempt is one way of trying to change the editor's text; each case expects it to fail.
struct RefusedEdit {
    const char* name;
    std::function<void(TInplaceEditEx&)> attempt;
};

class ReadOnlyColumnTest : public EditorTest, public ::testing::WithParamInterface<RefusedEdit> {};

TEST_P(ReadOnlyColumnTest, CellCannotBeChangedInTheEditor) {
    Column().setCanEdit(false);
    TInplaceEditEx& editor = OpenEditor(QStringLiteral("fixed"));
    // With the caret in the middle of "fixed", both Backspace and Delete have a character to
    // remove.
    editor.setSelStart(2);
    GetParam().attempt(editor);
    EXPECT_EQ(editor.Text(), QStringLiteral("fixed"));
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("fixed"));
}

// Paste is tried through the shortcut and through a direct paste() call, and Cut selects
// everything first so there is something to cut.
INSTANTIATE_TEST_SUITE_P(
    Attempts, ReadOnlyColumnTest,
    ::testing::Values(
        RefusedEdit{"Typing",
                    [](TInplaceEditEx& e) { QTest::keyClicks(&e, QStringLiteral("ab")); }},
        RefusedEdit{"Backspace", [](TInplaceEditEx& e) { QTest::keyClick(&e, Qt::Key_Backspace); }},
        RefusedEdit{"Delete", [](TInplaceEditEx& e) { QTest::keyClick(&e, Qt::Key_Delete); }},
        RefusedEdit{"PasteShortcut",
                    [](TInplaceEditEx& e) {
                        QApplication::clipboard()->setText(QStringLiteral("zz"));
                        QTest::keySequence(&e, QKeySequence::Paste);
                    }},
        RefusedEdit{"PasteCall",
                    [](TInplaceEditEx& e) {
                        QApplication::clipboard()->setText(QStringLiteral("zz"));
                        e.paste();
                    }},
        RefusedEdit{"CutShortcut",
                    [](TInplaceEditEx& e) {
                        e.selectAll();
                        QTest::keySequence(&e, QKeySequence::Cut);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A read-only column still lets the caret move; only changes to the text are refused.
TEST_F(EditorTest, ReadOnlyColumnStillMovesTheCaret) {
    Column().setCanEdit(false);
    TInplaceEditEx& editor = OpenEditor(QStringLiteral("fixed"));
    editor.setSelStart(0);
    QTest::keyClick(&editor, Qt::Key_Right);
    EXPECT_EQ(editor.SelStart(), 1);
}

// Each setting maps to an editor property: imOpen turns on WA_InputMethodEnabled, Wordwrap gives
// WidgetWidth wrapping and the column colour becomes the palette's Base colour.
TEST_F(EditorTest, EditorTakesTheColumnsSettings) {
    Column().setImeMode(imOpen);
    Column().setMultiLine(true);
    Column().setWordwrap(true);
    Column().setColor(QColor(9, 99, 199));
    TInplaceEditEx& editor = OpenEditor();
    EXPECT_EQ(editor.ImeMode(), imOpen);
    EXPECT_TRUE(editor.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(editor.MultiLine());
    EXPECT_EQ(editor.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(editor.palette().color(QPalette::Base), QColor(9, 99, 199));

    // The settings are read when the editor opens, so after closing it and changing ImeMode the
    // reopened editor has input methods off.
    grid.setEditorMode(false);
    Column().setImeMode(imDisable);
    TInplaceEditEx& again = OpenEditor();
    EXPECT_FALSE(again.testAttribute(Qt::WA_InputMethodEnabled));
}

// ---- keys of multi-line columns ----

class MultiLineTest : public EditorTest {
protected:
    // MultiLine is set before any test opens the editor, since the editor takes column settings
    // when it opens.
    MultiLineTest() { Column().setMultiLine(true); }
};

TEST_F(MultiLineTest, EnterBreaksTheLineAndEditingGoesOn) {
    TInplaceEditEx& editor = OpenEditor();
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    // In a multi-line column Return inserts a line break, stored as "\n", and the editor stays
    // open.
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("c"));
    EXPECT_TRUE(grid.EditorMode());
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("ab\nc"));
}

TEST_F(MultiLineTest, CtrlEnterClosesTheEditor) {
    TInplaceEditEx& editor = OpenEditor(QStringLiteral("text"));
    // Ctrl+Enter is the way out of a multi-line editor, and it keeps the text.
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("text"));
}

TEST_F(MultiLineTest, PlainArrowsStayInTheEditor) {
    TInplaceEditEx& editor = OpenEditor(QStringLiteral("one\ntwo"));
    // Down from offset 0 of "one\ntwo" lands at offset 4, the start of "two": three letters plus
    // the line break.
    editor.setSelStart(0);
    QTest::keyClick(&editor, Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_TRUE(grid.EditorMode());
    EXPECT_EQ(editor.SelStart(), 4);
}

TEST_F(MultiLineTest, CtrlArrowMovesTheCurrentCell) {
    TInplaceEditEx& editor = OpenEditor(QStringLiteral("text"));
    grid.setCells(1, 2, QStringLiteral("next"));
    // Ctrl+Down moves to row 2, and the new cell's text is not selected.
    QTest::keyClick(&editor, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_FALSE(grid.InplaceEditor()->textCursor().hasSelection());
}

TEST_F(MultiLineTest, EnterAndF2OnTheGridOpenTheEditorWithTheCaretAtTheEnd) {
    // In a multi-line column Return and F2 on the grid both open the editor with no selection and
    // the caret after the 3 letters of "abc"; compare EnterOnTheGridSelectsTheWholeText for a
    // single-line column.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_F2}) {
        grid.setEditorMode(false);
        grid.setCells(1, 1, QStringLiteral("abc"));
        QTest::keyClick(&grid, key);
        ASSERT_TRUE(grid.EditorMode());
        const QTextCursor cursor = grid.InplaceEditor()->textCursor();
        EXPECT_FALSE(cursor.hasSelection());
        EXPECT_EQ(cursor.position(), 3);
    }
}

// In a single-line column Down moves to row 2 while the editor stays open, and Return then closes
// it, leaving row 1 as it was.
TEST_F(EditorTest, SingleLineColumnLeavesEnterAndArrowsToTheGrid) {
    TInplaceEditEx& editor = OpenEditor(QStringLiteral("text"));
    QTest::keyClick(&editor, Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 2);
    ASSERT_TRUE(grid.EditorMode());
    QTest::keyClick(grid.InplaceEditor(), Qt::Key_Return);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("text"));
}

TEST_F(EditorTest, EnterOnTheGridSelectsTheWholeText) {
    grid.setCells(1, 1, QStringLiteral("abc"));
    QTest::keyClick(&grid, Qt::Key_Return);
    ASSERT_TRUE(grid.EditorMode());
    EXPECT_EQ(grid.InplaceEditor()->textCursor().selectedText(), QStringLiteral("abc"));
}

// Keys typed on the grid with no editor open open one and replace the old text instead of
// appending to it.
TEST_F(EditorTest, TypingOnTheGridReplacesTheCellText) {
    grid.setCells(1, 1, QStringLiteral("old"));
    QTest::keyClicks(&grid, QStringLiteral("new"));
    EXPECT_TRUE(grid.EditorMode());
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("new"));
}

// Escape brings back the text from when the editor opened, even though typing had already written
// "other" to the cell.
TEST_F(EditorTest, EscapeTakesTheEditBackAndClosesTheEditor) {
    TInplaceEditEx& editor = OpenEditor(QStringLiteral("text"));
    QTest::keyClicks(&editor, QStringLiteral("other"));
    ASSERT_EQ(grid.Cells(1, 1), QStringLiteral("other"));
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("text"));
}

}  // namespace
