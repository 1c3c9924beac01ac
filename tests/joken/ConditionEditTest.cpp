/*
 * Drives the condition list window through the ConditionTest fixture: its helpers and the add and
 * delete buttons change the list, and RowAt, Count and the recorded message boxes in boxes_ read
 * the results back. Adding must append after the last condition and make it current. A refusal
 * must show exactly one error box, leave all ten rows and the current row as they were, and move
 * focus only for a missing keyword. Deleting must close the gap and keep the current row index.
 */
#include <QApplication>
#include <QTest>

#include "tests/joken/ConditionFixture.h"

namespace {

// The refusals are compared against these texts exactly.
const QString kLimit = QStringLiteral("条件の指定は最大10件までです.");
const QString kNoKeyword = QStringLiteral("対象キーワードが未入力です.");
const QString kNoTarget = QStringLiteral("チェック対象が一つも選択されていません.");

struct AddCase {
    const char* name;
    const char* keyword;
    const char* targets;
    int action;
    // Actions 1, 2 and 3 must appear as the three action texts that Condition builds.
    ConditionRow stored;
};

class AddConditionTest : public ConditionTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddConditionTest, NewConditionGoesAfterTheLastAndBecomesCurrent) {
    // One condition first, so the new one has to go to row 2, after it, not to row 1.
    Add(QStringLiteral("first"));
    const AddCase& c = GetParam();
    Add(QString::fromUtf8(c.keyword), c.targets, c.action);

    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(w().sgeJokenItiran->Row(), 2);
    EXPECT_EQ(RowAt(2), c.stored);
    EXPECT_EQ(RowAt(3), kEmptyRow);
    // The editor keeps what it held, for the next similar condition.
    EXPECT_EQ(w().eKeyword->text(), QString::fromUtf8(c.keyword));
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, AddConditionTest,
    ::testing::Values(AddCase{"SubjectNotify", "abc", "100", 1, Condition("abc", "100", "通知")},
                      AddCase{"SenderForward", "abc", "010", 2, Condition("abc", "010", "転送")},
                      AddCase{"AllTargetsDelete", "abc", "111", 3, Condition("abc", "111", "削除")},
                      AddCase{"SpacesAroundKeptAsTyped", " 　キー 　", "001", 1,
                              Condition(" 　キー 　", "001", "通知")}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    int conditionsBefore;
    const char* keyword;
    const char* targets;
    QString message;
    bool focusToKeyword;
};

class RefusedAddTest : public ConditionTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedAddTest, OneMessageAndNothingChanges) {
    const RefusalCase& c = GetParam();
    for (int i = 1; i <= c.conditionsBefore; ++i) {
        Add(QStringLiteral("k%1").arg(i));
    }
    ASSERT_TRUE(boxes_.shown.empty());
    std::vector<Row> before;
    // Takes a copy of every row and the current row before the click, so the test can show that a
    // refusal changes nothing.
    for (int row = 1; row <= 10; ++row) {
        before.push_back(RowAt(row));
    }
    const int currentBefore = w().sgeJokenItiran->Row();
    Compose(QString::fromUtf8(c.keyword), c.targets);
    // Focus is put on chk2 first, so the test can tell whether the refusal moved it to the
    // keyword. The wait is needed because the focus change may arrive through events.
    w().chk2->setFocus();

    w().bJokenAdd->click();

    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, c.message);
    EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("エラー"));
    EXPECT_EQ(boxes_.shown[0].icon, msgbox::Icon::Error);
    EXPECT_EQ(Count(), c.conditionsBefore);
    EXPECT_EQ(w().sgeJokenItiran->Row(), currentBefore);
    for (int row = 1; row <= 10; ++row) {
        EXPECT_EQ(RowAt(row), before[static_cast<std::size_t>(row - 1)]) << "row " << row;
    }
    EXPECT_EQ(w().eKeyword->text(), QString::fromUtf8(c.keyword));
    QWidget* expectedFocus =
        c.focusToKeyword ? static_cast<QWidget*>(w().eKeyword) : static_cast<QWidget*>(w().chk2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == expectedFocus; }, 500));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, RefusedAddTest,
    ::testing::Values(
        RefusalCase{"TenConditionsWhateverTheEditorHolds", 10, "", "000", kLimit, false},
        RefusalCase{"TenConditionsWithAValidCondition", 10, "abc", "111", kLimit, false},
        RefusalCase{"KeywordCheckedBeforeTargets", 0, "", "000", kNoKeyword, true},
        RefusalCase{"KeywordOfHalfAndFullWidthSpaces", 3, " 　 　", "100", kNoKeyword, true},
        RefusalCase{"NoTarget", 3, "abc", "000", kNoTarget, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConditionTest, TenthConditionIsTheLast) {
    for (int i = 1; i <= 10; ++i) {
        Add(QStringLiteral("k%1").arg(i));
    }
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(Count(), 10);
    // Add with only a keyword stores targets "100" and action 1, and ten conditions still fit.
    EXPECT_EQ(RowAt(10), Condition("k10", "100", "通知"));
    EXPECT_EQ(w().sgeJokenItiran->Row(), 10);
}

TEST_F(ConditionTest, KeywordThatTheConditionFileCannotHoldIsRefused) {
    // The emoji keyword must be refused with an error box, and nothing is stored.
    Add(QStringLiteral("smile 😀"));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("エラー"));
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(RowAt(1), kEmptyRow);
}

// ---- deleting ----

class DeleteConditionTest : public ConditionTest {
protected:
    void SetUp() override {
        ConditionTest::SetUp();
        // The third condition added is left as the current row, 3.
        Add(QStringLiteral("one"), "100", 1);
        Add(QStringLiteral("two"), "010", 2);
        Add(QStringLiteral("three"), "001", 3);
    }
};

TEST_F(DeleteConditionTest, DeletingTheFirstClosesTheGapAndKeepsTheCurrentRowIndex) {
    // Later rows move up by one, and the current row index stays at 1.
    w().sgeJokenItiran->setRow(1);
    w().bJokenDel->click();
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(w().sgeJokenItiran->Row(), 1);
    EXPECT_EQ(RowAt(1), Condition("two", "010", "転送"));
    EXPECT_EQ(RowAt(2), Condition("three", "001", "削除"));
    EXPECT_EQ(RowAt(3), kEmptyRow);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DeleteConditionTest, DeletingTheLastLeavesAnEmptyCurrentRow) {
    // The current row stays at 3 even though that row is now empty.
    w().bJokenDel->click();
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(w().sgeJokenItiran->Row(), 3);
    EXPECT_EQ(RowAt(2), Condition("two", "010", "転送"));
    EXPECT_EQ(RowAt(3), kEmptyRow);
}

TEST_F(DeleteConditionTest, EmptyCurrentRowChangesNothing) {
    // Row 5 is empty, so deleting there leaves all three conditions in place.
    w().sgeJokenItiran->setRow(5);
    w().bJokenDel->click();
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(RowAt(3), Condition("three", "001", "削除"));
}

TEST_F(DeleteConditionTest, KeywordOfSpacesCountsAsPresent) {
    // Unlike the add check, a keyword of only spaces still makes the row count as a condition when
    // deleting.
    w().sgeJokenItiran->setCells(0, 2, QStringLiteral("  "));
    w().sgeJokenItiran->setRow(2);
    w().bJokenDel->click();
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(RowAt(2), Condition("three", "001", "削除"));
}

TEST_F(DeleteConditionTest, LastGridRowIsEmptiedWhenTheListWasFull) {
    // Fills the list to ten conditions, so the delete must empty row 10, and a new Add must go to
    // row 10 again.
    for (int i = 4; i <= 10; ++i) {
        Add(QStringLiteral("k%1").arg(i));
    }
    w().sgeJokenItiran->setRow(4);
    w().bJokenDel->click();
    EXPECT_EQ(Count(), 9);
    EXPECT_EQ(RowAt(4), Condition("k5", "100", "通知"));
    EXPECT_EQ(RowAt(9), Condition("k10", "100", "通知"));
    EXPECT_EQ(RowAt(10), kEmptyRow);
    Add(QStringLiteral("again"));
    EXPECT_EQ(RowAt(10), Condition("again", "100", "通知"));
}

}  // namespace
