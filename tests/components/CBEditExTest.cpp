/*
 * Exercises TCBEditEx, a line edit that moves the focus on Enter, Up and Down and can be limited
 * to digits. NavigationTest builds a column of widgets whose creation order sets Qt's default tab
 * order, with a disabled button, a hidden box, a label and a click-only box placed between the
 * three boxes that can take the focus. Parameterised suites check where the focus lands for each
 * key, that a switched-off option swallows its key, and which characters the digits-only mode lets
 * through. Form records the keys the boxes pass on to their parent. A separate test uses a dialog
 * to check that Enter never triggers its default button.
 */
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "components/CBEditEx.h"

namespace {

// A window that records the keys reaching it, as the main window's key
// preview would see what the boxes pass on.
class Form : public QWidget {
public:
    // Each key that a box ignores propagates up to the form and is recorded here in arrival order.
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// Tab order: first, a disabled button, middle, a hidden box, a label, a box
// that is no tab stop, last.
class NavigationTest : public ::testing::Test {
protected:
    // Children are created in this order, and Qt's default focus chain follows creation order, so
    // this is the tab order. The disabled button, the hidden box, the label (no focus by default)
    // and the ClickFocus box cannot be reached by Tab. The window must be active, or setFocus in
    // the tests does not set the focus widget.
    NavigationTest() {
        first = Add<TCBEditEx>(10);
        disabled = Add<QPushButton>(40);
        disabled->setEnabled(false);
        middle = Add<TCBEditEx>(70);
        hidden = Add<TCBEditEx>(100);
        hidden->hide();
        Add<QLabel>(130);
        noTabStop = Add<TCBEditEx>(160);
        noTabStop->setFocusPolicy(Qt::ClickFocus);
        last = Add<TCBEditEx>(190);
        form.resize(200, 240);
        form.show();
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    template <typename Widget>
    Widget* Add(int y) {
        // The form is the parent and owns each widget. Each widget is 150 × 20 at the given y, so
        // successive widgets stack 30 px apart.
        auto* widget = new Widget(&form);
        widget->setGeometry(10, y, 150, 20);
        return widget;
    }

    // An ASSERT here stops the test early when the focus did not land, for example when the window
    // is not active, so a key is never sent to the wrong widget.
    void Focus(QWidget* widget) {
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    Form form;
    TCBEditEx* first = nullptr;
    QPushButton* disabled = nullptr;
    TCBEditEx* middle = nullptr;
    TCBEditEx* hidden = nullptr;
    TCBEditEx* noTabStop = nullptr;
    TCBEditEx* last = nullptr;
};

struct MoveCase {
    const char* name;
    int from;  // 0 first, 1 middle, 2 last
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int to;
};

class FocusMoveTest : public NavigationTest, public ::testing::WithParamInterface<MoveCase> {
protected:
    // Maps indexes 0, 1 and 2 to first, middle and last. `at` throws for any other index.
    TCBEditEx* Box(int index) const { return std::vector{first, middle, last}.at(index); }
};

TEST_P(FocusMoveTest, MovesInTabOrderSkippingWhatCannotTakeTheFocus) {
    const MoveCase& c = GetParam();
    Focus(Box(c.from));
    QTest::keyClick(Box(c.from), c.key, c.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), Box(c.to));
}

// As an example, DownSkipsHiddenLabelAndNoTabStop starts at middle and passes over the hidden box,
// the label and the ClickFocus box to reach last. The Shift and Ctrl cases expect the same move as
// the plain key.
INSTANTIATE_TEST_SUITE_P(
    Keys, FocusMoveTest,
    ::testing::Values(MoveCase{"EnterSkipsDisabled", 0, Qt::Key_Return, Qt::NoModifier, 1},
                      MoveCase{"KeypadEnterSkipsDisabled", 0, Qt::Key_Enter, Qt::KeypadModifier, 1},
                      MoveCase{"DownSkipsHiddenLabelAndNoTabStop", 1, Qt::Key_Down, Qt::NoModifier,
                               2},
                      MoveCase{"EnterWrapsFromLastToFirst", 2, Qt::Key_Return, Qt::NoModifier, 0},
                      MoveCase{"DownWrapsFromLastToFirst", 2, Qt::Key_Down, Qt::NoModifier, 0},
                      MoveCase{"UpSkipsBackwards", 2, Qt::Key_Up, Qt::NoModifier, 1},
                      MoveCase{"UpWrapsFromFirstToLast", 0, Qt::Key_Up, Qt::NoModifier, 2},
                      MoveCase{"ShiftEnterActsAsEnter", 0, Qt::Key_Return, Qt::ShiftModifier, 1},
                      MoveCase{"CtrlDownActsAsDown", 1, Qt::Key_Down, Qt::ControlModifier, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A letter raises keyDown exactly once with its key code and is inserted as "a". Return is
// consumed: it raises no keyDown, no returnPressed and changes no text.
TEST_F(NavigationTest, HandledKeysRaiseNoKeyDownButOthersDo) {
    Focus(first);
    QSignalSpy keyDowns(first, &TCBEditEx::keyDown);
    QSignalSpy returns(first, &QLineEdit::returnPressed);
    QTest::keyClick(first, Qt::Key_A);
    ASSERT_EQ(keyDowns.count(), 1);
    EXPECT_EQ(keyDowns.at(0).at(0).toInt(), int(Qt::Key_A));
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(keyDowns.count(), 1);
    EXPECT_EQ(returns.count(), 0);
    EXPECT_EQ(first->text(), QStringLiteral("a"));
}

struct OffCase {
    const char* name;
    Qt::Key key;
    std::function<void(TCBEditEx&)> switchOff;
};

class OptionOffTest : public NavigationTest, public ::testing::WithParamInterface<OffCase> {};

// With the option off, the key is dropped entirely. The focus stays on middle, no signal is
// raised, the text is kept and the form receives nothing.
TEST_P(OptionOffTest, KeyDoesNothingAtAll) {
    GetParam().switchOff(*middle);
    middle->setText(QStringLiteral("abc"));
    Focus(middle);
    QSignalSpy keyDowns(middle, &TCBEditEx::keyDown);
    QSignalSpy returns(middle, &QLineEdit::returnPressed);
    QTest::keyClick(middle, GetParam().key);
    EXPECT_EQ(QApplication::focusWidget(), middle);
    EXPECT_EQ(keyDowns.count(), 0);
    EXPECT_EQ(returns.count(), 0);
    EXPECT_EQ(middle->text(), QStringLiteral("abc"));
    EXPECT_TRUE(form.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Options, OptionOffTest,
                         ::testing::Values(OffCase{"UseEnterOff", Qt::Key_Return,
                                                   [](TCBEditEx& box) { box.setUseEnter(false); }},
                                           OffCase{"UseUpOff", Qt::Key_Up,
                                                   [](TCBEditEx& box) { box.setUseUp(false); }},
                                           OffCase{"UseDownOff", Qt::Key_Down,
                                                   [](TCBEditEx& box) { box.setUseDown(false); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Function keys are not consumed by the box, so both reach the form, in the order they were
// pressed.
TEST_F(NavigationTest, FunctionKeysGoOnToTheWindow) {
    Focus(first);
    QTest::keyClick(first, Qt::Key_F1);
    QTest::keyClick(first, Qt::Key_F12);
    EXPECT_EQ(form.keys, (std::vector<int>{Qt::Key_F1, Qt::Key_F12}));
}

// With middle and last disabled, no other box can take the focus, so Down leaves it on first.
TEST_F(NavigationTest, NoBoxCanTakeTheFocusLeavesItWhereItIs) {
    for (QWidget* box : {static_cast<QWidget*>(middle), static_cast<QWidget*>(last)}) {
        box->setEnabled(false);
    }
    Focus(first);
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

struct NumCase {
    const char* name;
    const char* typed;
    const char* text;
};

class NumOnlyTest : public NavigationTest, public ::testing::WithParamInterface<NumCase> {};

// Each character becomes a hand-built key press. Its key code is the upper-case code point, so
// letters match Qt::Key_A and the like, while '\b' maps to Key_Backspace. The event text is the
// character itself.
TEST_P(NumOnlyTest, OnlyDigitsAndBackspaceAreTyped) {
    first->setNumOnly(true);
    Focus(first);
    for (const QChar c : QString::fromUtf8(GetParam().typed)) {
        // Key events by hand: QTest knows only ASCII keys.
        const int key = c == u'\b' ? int(Qt::Key_Backspace) : int(c.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(first, &press);
    }
    EXPECT_EQ(first->text(), QString::fromUtf8(GetParam().text));
}

// The full-width digit is refused, so only ASCII 0 to 9 pass. In BackspaceWorks, "1" and "2" are
// typed, Backspace removes the "2", and "3" is added, giving "13".
INSTANTIATE_TEST_SUITE_P(Characters, NumOnlyTest,
                         ::testing::Values(NumCase{"Digits", "0123456789", "0123456789"},
                                           NumCase{"LettersRefused", "1a2Z", "12"},
                                           NumCase{"MinusRefused", "-5", "5"},
                                           NumCase{"SpaceRefused", "1 2", "12"},
                                           NumCase{"FullWidthDigitRefused", "１2", "2"},
                                           NumCase{"BackspaceWorks", "12\b3", "13"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pasting "abc" leaves the digits-only box empty. Return still moves on to middle, passing over
// the disabled button.
TEST_F(NavigationTest, NumOnlyRefusesPastingButEnterStillMovesOn) {
    first->setNumOnly(true);
    Focus(first);
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keySequence(first, QKeySequence::Paste);
    EXPECT_EQ(first->text(), QString());
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), middle);
}

// An input method commit of full-width "１２" is refused whole, while the ASCII commit "12" is
// accepted.
TEST_F(NavigationTest, NumOnlyRefusesInputMethodTextThatIsNotDigits) {
    first->setNumOnly(true);
    Focus(first);
    for (const QString& commit : {QStringLiteral("１２"), QStringLiteral("12")}) {
        QInputMethodEvent event;
        event.setCommitString(commit);
        QApplication::sendEvent(first, &event);
    }
    EXPECT_EQ(first->text(), QStringLiteral("12"));
}

// For both values of UseEnter, Return in the box must not click the dialog's default button or
// close the dialog. Both happen when a QDialog receives an Enter that the box does not consume.
TEST(CBEditExDialogTest, EnterNeverPressesTheDialogsDefaultButton) {
    for (const bool useEnter : {true, false}) {
        QDialog dialog;
        auto* box = new TCBEditEx(&dialog);
        box->setUseEnter(useEnter);
        auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
        button->setDefault(true);
        button->move(0, 40);
        QSignalSpy clicks(button, &QPushButton::clicked);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(clicks.count(), 0) << "UseEnter " << useEnter;
        EXPECT_TRUE(dialog.isVisible());
    }
}

}  // namespace
