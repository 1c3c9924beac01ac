#pragma once

#include <string_view>

// Fixed Shift_JIS (CP932) texts of the check pass and of the mails it sends.
// Each is written as bytes, with the text it stands for beside it.
namespace pass_text {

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
// Deletions marked in a session that ended without QUIT: the server kept
// those messages. Followed by their subjects, separated by "、".
inline constexpr std::string_view kDeletionNotCommitted =
    "\x8d\xed\x8f\x9c\x82\xcd\x8a\x6d\x92\xe8\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
    "\x82\xb5\x82\xbd(\x8e\x9f\x89\xf1\x82\xcc\x8f\x88\x97\x9d\x82\xc5\x8d\xed\x8f\x9c"
    "\x82\xb5\x82\xdc\x82\xb7)\x81\x40\x8c\x8f\x96\xbc:";  // 削除は確定しませんでした(次回の処理で削除します)　件名:
// The deletion guard held back this pass's deletions; followed by how many.
inline constexpr std::string_view kDeletionsHeldBack =
    "\x8d\xed\x8f\x9c\x8c\x8f\x90\x94\x82\xaa\x8f\xe3\x8c\xc0\x82\xf0\x92\xb4\x82\xa6"
    "\x82\xbd\x82\xbd\x82\xdf\x8d\xed\x8f\x9c\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
    "\x82\xb5\x82\xbd\x81\x40\x8c\x8f\x90\x94:";  // 削除件数が上限を超えたため削除しませんでした　件数:
inline constexpr std::string_view kSubjectSeparator = "\x81\x41";  // 、
// A copy of a notification or forward that could not be sent, followed by
// the destination, kLogSubject, the subject, kLogReason and the reason in
// the server's words: one that the next pass sends, and one that the
// destination refused for good (a 5xx reply), which is not sent again.
inline constexpr std::string_view kCopyNotSent =
    "\x83\x81\x81\x5b\x83\x8b\x82\xf0\x91\x97\x82\xea\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
    "\x82\xb5\x82\xbd(\x8e\x9f\x89\xf1\x82\xcc\x8f\x88\x97\x9d\x82\xc5\x91\x97\x82\xe8"
    "\x82\xdc\x82\xb7)\x81\x40\x88\xb6\x90\xe6:";  // メールを送れませんでした(次回の処理で送ります)　宛先:
inline constexpr std::string_view kCopyRefusedForGood =
    "\x83\x81\x81\x5b\x83\x8b\x82\xf0\x91\x97\x82\xea\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
    "\x82\xb5\x82\xbd(\x8e\xf3\x82\xaf\x8e\xe6\x82\xe8\x82\xf0\x8b\x91\x94\xdb\x82\xb3"
    "\x82\xea\x82\xbd\x82\xbd\x82\xdf\x8d\xc4\x91\x97\x82\xb5\x82\xdc\x82\xb9\x82\xf1)"
    "\x81\x40\x88\xb6\x90\xe6:";  // メールを送れませんでした(受け取りを拒否されたため再送しません)　宛先:
inline constexpr std::string_view kLogSubject = "\x81\x40\x8c\x8f\x96\xbc:";  // 　件名:
inline constexpr std::string_view kLogReason = "\x81\x40\x97\x9d\x97\x52:";   // 　理由:
// A message over the size cap, followed by its number on the server.
inline constexpr std::string_view kTooLargeSkipped =
    "\x8f\xe3\x8c\xc0\x82\xf0\x92\xb4\x82\xa6\x82\xe9\x91\xe5\x82\xab\x82\xb3\x82\xcc"
    "\x82\xbd\x82\xdf\x93\xc7\x82\xdd\x94\xf2\x82\xce\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    "\x81\x40\x83\x81\x81\x5b\x83\x8b\x94\xd4\x8d\x86:";  // 上限を超える大きさのため読み飛ばしました　メール番号:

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
