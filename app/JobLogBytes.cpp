/*
 * Moves the job log between the view's Unicode text and the file's CP932 bytes. Line breaks go
 * through LogFileBytesOf and LogViewTextOf.
 */
#include "app/JobLogBytes.h"

#include "core/settings/JobLogText.h"
#include "jtext/charset.h"
#include "platform/LogView.h"
#include "platform/SjisText.h"

namespace job_log {

std::string FileBytesOf(const TLogView& view) {
    const QString text = view.toPlainText();
    const QByteArray utf8 = text.toUtf8();
    if (auto bytes = jtext::ConvertCharsetStrict(std::string_view(utf8.constData(), utf8.size()),
                                                 "UTF-8", "CP932")) {
        return LogFileBytesOf(*bytes);
    }
    // Reached when the strict UTF-8 to CP932 conversion gives no result, so the file is still
    // written.
    return LogFileBytesOf(sjis::FromUnicodeOrGeta(text));
}

QString ViewTextOf(const std::string& fileBytes) {
    const std::string text = LogViewTextOf(fileBytes);
    if (auto utf8 = jtext::ConvertCharsetStrict(text, "CP932", "UTF-8")) {
        return QString::fromUtf8(utf8->data(), static_cast<qsizetype>(utf8->size()));
    }
    return sjis::ToUnicode(text);
}

}  // namespace job_log
