#pragma once

#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/settings/SettingError.h"

class QWidget;

// The boundary between the controls, which hold Unicode, and the values the
// program keeps, which are Shift_JIS (code page 932) byte strings.
namespace sjis {

// A field holds a character that code page 932 cannot represent. what() is
// the sentence shown to the user; field() is the control at fault.
class UnstorableText : public core::SettingError {
public:
    UnstorableText(const std::string& message, QWidget* field)
        : core::SettingError(message), field_(field) {}
    [[nodiscard]] QWidget* field() const { return field_; }

private:
    QWidget* field_ = nullptr;
};

// Code page 932 bytes to Unicode. A byte that is not part of a valid CP932
// character becomes a private use character that FromUnicode turns back into
// that byte, so bytes read from a file survive the round trip unchanged.
[[nodiscard]] QString ToUnicode(std::string_view cp932);

// Unicode to code page 932 bytes (the inverse of ToUnicode). Throws
// UnstorableText, naming the field by `fieldName` and pointing at `field`,
// when a character has no CP932 form; nothing is ever replaced by "?".
[[nodiscard]] std::string FromUnicode(const QString& text, const QString& fieldName,
                                      QWidget* field = nullptr);

// Unicode to code page 932 bytes for a text that is kept whatever it holds
// (a log line, a file): a character that CP932 lacks becomes the geta mark.
[[nodiscard]] std::string FromUnicodeOrGeta(const QString& text);

// True when every character of `text` has a CP932 form.
[[nodiscard]] bool IsStorable(const QString& text);

// The text of an exception for a message box: UTF-8 when it is valid UTF-8
// (the program's own messages), otherwise CP932 (texts that carry a server's
// or a mail's bytes).
[[nodiscard]] QString ErrorText(const std::exception& error);

}  // namespace sjis
