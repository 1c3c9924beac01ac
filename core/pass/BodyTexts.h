#pragma once

#include <string>
#include <vector>

namespace mail {
struct Message;
}

// The body texts of a message in Shift_JIS, as the conditions search them:
// one entry per text part (its whole content, lines ended by CR LF), or, for
// a message without parts, one entry per body line, in the charset its
// Content-Type declares.
//
// Text in a Japanese charset or in ASCII (or undeclared) goes through the
// Japanese code detection, which guesses among JIS, EUC-JP and Shift_JIS.
// Text declared in any other charset that iconv knows (UTF-8 above all) is
// converted from that charset instead: the guess would take UTF-8 for
// Shift_JIS and leave it as it is, and no keyword would ever match it.
[[nodiscard]] std::vector<std::string> BodyTexts(const mail::Message& message);
