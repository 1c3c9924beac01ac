#pragma once

#include <ctime>
#include <exception>
#include <string>
#include <string_view>

// Texts of the program's own as the job log keeps them (Shift_JIS), and the
// words of a failure, which are UTF-8 when they are the program's own and
// Shift_JIS when they carry a server's or a mail's bytes.
namespace core {

// UTF-8 to Shift_JIS; a character that CP932 lacks becomes the geta mark.
[[nodiscard]] std::string LogBytes(std::string_view utf8);
// Shift_JIS to UTF-8; a byte that is no CP932 character becomes the geta mark.
[[nodiscard]] std::string Utf8Of(std::string_view cp932);
[[nodiscard]] bool IsUtf8(std::string_view text);
// The failure's words as log bytes, and as UTF-8.
[[nodiscard]] std::string ReasonBytes(const std::exception& error);
[[nodiscard]] std::string ReasonUtf8(const std::exception& error);
// "yy/MM/dd HH:mm:ss" in local time.
[[nodiscard]] std::string TimeText(std::time_t time);
// `pattern` with each "%1", "%2" … replaced by the argument of that number.
[[nodiscard]] std::string Fill(std::string_view pattern, std::initializer_list<std::string> args);

}  // namespace core
