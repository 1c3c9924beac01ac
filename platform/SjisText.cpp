#include "platform/SjisText.h"

#include <QStringDecoder>

#include "jtext/charset.h"

namespace sjis {
namespace {

const std::string kCp932 = "CP932";
const std::string kUtf8 = "UTF-8";

}  // namespace

QString ToUnicode(std::string_view cp932) {
    const std::string utf8 = jtext::ConvertCharset(cp932, kCp932, kUtf8, "\xEF\xBF\xBD");
    return QString::fromStdString(utf8);
}

bool IsStorable(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return jtext::ConvertCharsetStrict(std::string_view(utf8.constData(), utf8.size()), kUtf8,
                                       kCp932)
        .has_value();
}

std::string FromUnicode(const QString& text, const QString& fieldName, QWidget* field) {
    const QByteArray utf8 = text.toUtf8();
    auto converted =
        jtext::ConvertCharsetStrict(std::string_view(utf8.constData(), utf8.size()), kUtf8, kCp932);
    if (!converted) {
        const QString message =
            QStringLiteral("「%1」に使用できない文字が含まれています.").arg(fieldName);
        throw UnstorableText(message.toStdString(), field);
    }
    return std::move(*converted);
}

QString ErrorText(const std::exception& error) {
    const std::string_view text = error.what();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!utf8.hasError()) {
        return decoded;
    }
    return ToUnicode(text);
}

}  // namespace sjis
