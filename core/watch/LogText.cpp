/*
 * Converts between UTF-8 and the job log's CP932, chooses a failure's form by testing for valid
 * UTF-8, and formats times and placeholders.
 */
#include "core/watch/LogText.h"

#include "jtext/charset.h"

namespace core {

namespace {

constexpr std::string_view kUtf8Geta = "\xE3\x80\x93";

}  // namespace

std::string LogBytes(std::string_view utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "CP932", jtext::kGetaMark);
}

std::string Utf8Of(std::string_view cp932) {
    return jtext::ConvertCharset(cp932, "CP932", "UTF-8", kUtf8Geta);
}

bool IsUtf8(std::string_view text) {
    // A strict UTF-8 to UTF-8 conversion fails only on invalid bytes.
    return jtext::ConvertCharsetStrict(text, "UTF-8", "UTF-8").has_value();
}

std::string ReasonBytes(const std::exception& error) {
    const std::string_view text = error.what();
    // Words that are not UTF-8 already carry Shift_JIS bytes, so they pass unchanged.
    return IsUtf8(text) ? LogBytes(text) : std::string(text);
}

std::string ReasonUtf8(const std::exception& error) {
    const std::string_view text = error.what();
    return IsUtf8(text) ? std::string(text) : Utf8Of(text);
}

std::string TimeText(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    // The 17-character result fits the 32-byte buffer.
    const std::size_t length = std::strftime(text, sizeof text, "%y/%m/%d %H:%M:%S", &local);
    return std::string(text, length);
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string> args) {
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // For a non-digit the subtraction may wrap, but the digit test rejects that case.
        const auto number = static_cast<std::size_t>(next - '1');
        // "%1" takes the first argument; "%0", a number past the arguments, or a trailing "%" is
        // copied literally.
        if (pattern[i] == '%' && next >= '1' && next <= '9' && number < args.size()) {
            text += *(args.begin() + number);
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace core
