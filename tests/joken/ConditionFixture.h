#pragma once

#include <QApplication>
#include <QString>
#include <QTest>

#include <array>

#include "tests/app/WindowFixture.h"

// The five cells of a condition row.
using ConditionRow = std::array<QString, 5>;
inline const ConditionRow kEmptyRow{};

// A condition row: `targets` is a string of three 0/1 flags for subject,
// sender and body.
inline ConditionRow Condition(const char* keyword, const char* targets, const char* action) {
    const QString mark = QStringLiteral("●");
    return {QString::fromUtf8(keyword), targets[0] == '1' ? mark : QString(),
            targets[1] == '1' ? mark : QString(), targets[2] == '1' ? mark : QString(),
            QString::fromUtf8(action)};
}

// The condition page of a fresh window, with helpers to fill the editor
// and to read the grid's condition rows.
class ConditionTest : public WindowTest {
protected:
    using Row = ConditionRow;

    void SetUp() override {
        WindowTest::SetUp();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    // Fills the editor: `targets` is a string of three 0/1 flags for
    // subject, sender and body; `action` is 1, 2 or 3 for the radio button.
    void Compose(const QString& keyword, const char* targets, int action = 1) {
        w().eKeyword->setText(keyword);
        w().chk1->setChecked(targets[0] == '1');
        w().chk2->setChecked(targets[1] == '1');
        w().chk3->setChecked(targets[2] == '1');
        (action == 1 ? w().rdo1 : action == 2 ? w().rdo2 : w().rdo3)->setChecked(true);
    }

    void Add(const QString& keyword, const char* targets = "100", int action = 1) {
        Compose(keyword, targets, action);
        w().bJokenAdd->click();
    }

    [[nodiscard]] Row RowAt(int row) {
        Row cells;
        for (int col = 0; col < 5; ++col) {
            cells[static_cast<std::size_t>(col)] = w().sgeJokenItiran->Cells(col, row);
        }
        return cells;
    }

    [[nodiscard]] int Count() { return w().JokenCount; }
};
