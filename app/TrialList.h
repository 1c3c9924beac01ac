#pragma once

#include <QString>

#include <vector>

#include "core/pass/PassMessage.h"
#include "core/watch/TrialResult.h"

class QTableWidget;
class QWidget;

// The messages a 条件テスト looked at, or those the deletion guard held back,
// as the user sees them: date, sender, subject, what happens, and the rows
// that matched.
namespace trial_list {

// "通知 3件　転送 1件　削除 25件"
[[nodiscard]] QString CountsText(const core::TrialResult& result);
// "通知・削除", or "処理済" for a message already handled, or "なし".
[[nodiscard]] QString ActionsText(const PassMessage& message);
// "1: 請求書, 3: 未承諾広告"
[[nodiscard]] QString RowsText(const PassMessage& message);
// A read-only table of the messages in the order given.
[[nodiscard]] QTableWidget* Table(const std::vector<PassMessage>& messages, QWidget* parent);
// The 条件テスト window: the counts above the table. It closes itself.
void Show(QWidget* parent, const core::TrialResult& result);

}  // namespace trial_list
