#pragma once

#include <string_view>

// The condition list as the grid shows it and the condition file stores it:
// below the caption row, one row a condition, six cells a row.
enum ConditionColumn : int {
    kKeywordCol = 0,
    kSubjectCol = 1,  // holds the mark when the subject is searched
    kSenderCol = 2,   // likewise the sender
    kBodyCol = 3,     // likewise the body
    kActionCol = 4,   // one of the action names
    kMailboxCol = 5,  // the name of the one mailbox the row is for; empty for every mailbox
};
inline constexpr int kConditionColumns = 6;
// The cells that say what a row looks for and what it does: the first five.
// Which mailbox a row is for decides which rows a watch is given, not what
// they do.
inline constexpr int kRuleColumns = 5;
inline constexpr int kMaxConditions = 10;

// The texts of the cells, in Shift_JIS (CP932) as the file holds them.
namespace condition_text {
inline constexpr std::string_view kMark = "\x81\x9c";             // ●
inline constexpr std::string_view kNotify = "\x92\xca\x92\x6d";   // 通知
inline constexpr std::string_view kForward = "\x93\x5d\x91\x97";  // 転送
inline constexpr std::string_view kDelete = "\x8d\xed\x8f\x9c";   // 削除
}  // namespace condition_text
