#pragma once

#include <string_view>

// Fixed Shift_JIS (CP932) texts of the check pass and of the mails it sends.
// Each is written as bytes, with the text it stands for beside it.
namespace pass_text {

// Condition cells.
inline constexpr std::string_view kMark = "\x81\x9c";                   // ●
inline constexpr std::string_view kActionNotify = "\x92\xca\x92\x6d";   // 通知
inline constexpr std::string_view kActionForward = "\x93\x5d\x91\x97";  // 転送
inline constexpr std::string_view kActionDelete = "\x8d\xed\x8f\x9c";   // 削除

// Job log lines. The gap after "しました" is a full-width space.
inline constexpr std::string_view kLoginFailed =
    "POP3\x83\x8d\x83\x4f\x83\x43\x83\x93\x8e\xb8\x94\x73";  // POP3ログイン失敗
inline constexpr std::string_view kNotifiedSubject =
    "\x92\xca\x92\x6d\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x40\x8c\x8f\x96\xbc:";  // 通知しました　件名:
inline constexpr std::string_view kForwardedSubject =
    "\x93\x5d\x91\x97\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x40\x8c\x8f\x96\xbc:";  // 転送しました　件名:
inline constexpr std::string_view kDeletedSubject =
    "\x8d\xed\x8f\x9c\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x40\x8c\x8f\x96\xbc:";  // 削除しました　件名:
inline constexpr std::string_view kLogSender = " \x8d\xb7\x8f\x6f\x90\x6c:";  // " 差出人:"
inline constexpr std::string_view kLogKeyword =
    " \xb7\xb0\xdc\xb0\xc4\xde:";  // " ｷｰﾜｰﾄﾞ:" (half-width katakana)

// The notification mail.
inline constexpr std::string_view kNotifySubjectPrefix =
    "\x81\x79\x83\x81\x81\x5b\x83\x8b\x8e\xf3\x90\x4d\x92\xca\x92\x6d\x81\x7a";  // 【メール受信通知】
inline constexpr std::string_view kOpenQuote = "\x81\x75";                       // 「
inline constexpr std::string_view kContains = "\x81\x76\x82\xf0\x8a\xdc\x82\xde";  // 」を含む
inline constexpr std::string_view kMailArrived =
    "\x8e\x9f\x82\xcc\x83\x81\x81\x5b\x83\x8b\x82\xaa\x93\xcd\x82\xa2\x82\xc4\x82\xa2\x82\xdc\x82"
    "\xb7";  // 次のメールが届いています
inline constexpr std::string_view kSubjectLabel = "\x8c\x8f\x96\xbc: ";         // "件名: "
inline constexpr std::string_view kSenderLabel = "\x8d\xb7\x8f\x6f\x90\x6c: ";  // "差出人: "
inline constexpr std::string_view kDateLabel = "\x93\xfa\x95\x74: ";            // "日付: "
inline constexpr std::string_view kProductName =
    "\x83\x49\x83\x8b\x83\x78\x83\x8a\x83\x93";  // オルベリン

}  // namespace pass_text
