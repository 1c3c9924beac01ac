#pragma once

#include <string>
#include <string_view>

#include "mail/MailError.h"

namespace mail {
class Secrets;
}

// The words of the mail layer's errors. Every what() of a MailError is UTF-8
// in Japanese: our sentence first (what we were doing, what went wrong), then
// the words of whoever else spoke, as they came, each behind a label of its
// own and a full-width space:
//   POP3 STATに失敗しました　サーバーの応答:-ERR mailbox locked
//   127.0.0.1:110に接続できません　詳細:Connection refused
// "サーバーの応答:" holds a server's reply, "詳細:" the system's text (strerror,
// the resolver, OpenSSL). The window shows what() as it is, in the job log
// after "理由:", in boxes and in notifications.
namespace mail::reason {

// Separates the parts of a reason, as in the window's own log lines.
inline constexpr std::string_view kGap = "\u3000";

// Bytes from outside (a server's reply, a host name typed in CP932) as UTF-8
// for a sentence: valid UTF-8 stays as it is; anything else is read as CP932,
// which is what a Japanese server sends, and a byte that is not CP932 either
// becomes U+FFFD. The words stay the server's; only their encoding is ours.
[[nodiscard]] std::string Utf8Text(std::string_view bytes);
[[nodiscard]] bool IsUtf8(std::string_view bytes);

// While one lives, the words of a server put into a reason (ServerReply,
// Their) have these secrets hidden in their bytes before they are read as
// text: hidden only in the finished sentence, a secret could be cut by the
// reading of the bytes around it (a CP932 lead byte before it takes its
// first letter into a character). Scopes nest, each within its thread; the
// secrets are read when words are put in, so one added later counts too.
class HidingSecrets {
public:
    explicit HidingSecrets(const Secrets& secrets);
    ~HidingSecrets();
    HidingSecrets(const HidingSecrets&) = delete;
    HidingSecrets& operator=(const HidingSecrets&) = delete;

private:
    friend std::string Their(std::string_view bytes);
    const Secrets& secrets_;
    const HidingSecrets* outer_;
};

// A server's words for a sentence: the secrets of every scope hidden, then
// read as Utf8Text.
[[nodiscard]] std::string Their(std::string_view bytes);

// "サーバーの応答:" and the reply, as Their gives it.
[[nodiscard]] std::string ServerReply(std::string_view reply);
// "詳細:" and the system's text.
[[nodiscard]] std::string Detail(std::string_view systemText);

// "<protocol> <step>に失敗しました", e.g. "POP3 STATに失敗しました".
[[nodiscard]] std::string StepFailed(std::string_view protocol, std::string_view step);
// `sentence`, the gap and `more`.
[[nodiscard]] std::string Then(std::string_view sentence, std::string_view more);

// Why a certificate was refused, in the words of the job log's line and of
// the question about it: "発行者を信頼できません".
[[nodiscard]] std::string ProblemText(CertificateProblem problem);

// A time limit in words: "30秒", "500ミリ秒".
[[nodiscard]] std::string Duration(int ms);

}  // namespace mail::reason
