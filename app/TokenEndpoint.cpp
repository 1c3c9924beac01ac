/*
 * Judges a token endpoint and its answers. TokenEndpointRefusal accepts https with a host, or http
 * to a loopback host; otherwise it returns a sentence that shows the URL without user info, query
 * or fragment. GrantFromAnswer checks an answer in a fixed order: no status, then 400/401, other
 * non-2xx, a broken transfer, HTML, an unreadable body, and a missing access token. Each is thrown
 * as TokenUnavailable, except that 400/401 on a refresh becomes SignInNeeded. Server words are
 * quoted only after Cleaned has removed the request's secrets.
 */
#include "app/TokenEndpoint.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QVariantMap>

#include <optional>

#include "mail/SmtpAuth.h"

namespace {

const QString kEndpoint = QStringLiteral("トークンエンドポイント");
// The longest quoted server text, in characters; Cleaned appends an ellipsis beyond it.
constexpr qsizetype kMaxWords = 300;

// The server's words as they came, on one line and short, with every value
// the request carried taken out (some servers echo what they were sent).
QString Cleaned(QString words, const QStringList& secrets) {
    // Secrets are replaced before control characters and spacing change, so each is matched
    // exactly as the server sent it. Empty entries, such as a missing client secret, are skipped.
    for (const QString& secret : secrets) {
        if (!secret.isEmpty()) {
            words.replace(secret, QStringLiteral("***"));
        }
    }
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    // Newlines and other control characters become spaces, and simplified() folds the runs:
    // "bad\r\n  grant" gives "bad grant".
    words.replace(control, QStringLiteral(" "));
    words = words.simplified();
    // A 350-character text keeps its first 300 characters and gets "…" after them.
    if (words.size() > kMaxWords) {
        words = words.left(kMaxWords) + QStringLiteral("…");
    }
    return words;
}

QString Quoted(const QString& words) {
    // Empty words add nothing, so the sentence ends right after the status.
    return words.isEmpty() ? QString()
                           : QStringLiteral(". サーバーの応答: \"") + words + QLatin1Char('"');
}

bool LooksLikeHtml(const TokenAnswer& answer) {
    if (answer.contentType.trimmed().toLower().startsWith("text/html")) {
        return true;
    }
    // When the content type does not say HTML, only the first 256 bytes are checked, in lower
    // case, for a doctype or an html tag.
    const QByteArray start = answer.body.left(256).trimmed().toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html");
}

// The title of an HTML page, which is what an error page says in short.
QString HtmlTitle(const QByteArray& body) {
    static const QRegularExpression title(
        QStringLiteral("<title[^>]*>(.*?)</title>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // At most 64 KiB is searched, and the lazy match takes the first title.
    const QRegularExpressionMatch match = title.match(QString::fromUtf8(body.left(64 * 1024)));
    if (!match.hasMatch()) {
        return {};
    }
    QString text = match.captured(1);
    // &amp; is replaced last, so "&amp;lt;" becomes "&lt;" rather than "<".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// The fields of an answer: a JSON object (RFC 6749 5.1), or a form, which
// some providers send instead. Nothing when it is neither.
std::optional<QVariantMap> FieldsOf(const TokenAnswer& answer) {
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(answer.body, &error);
    // JSON is tried first, whatever the content type; a JSON array or scalar does not count as
    // fields.
    if (error.error == QJsonParseError::NoError && json.isObject()) {
        return json.object().toVariantMap();
    }
    // A form body counts only when the content type says so, since almost any text parses as a
    // query.
    if (answer.contentType.trimmed().toLower().startsWith("application/x-www-form-urlencoded")) {
        QVariantMap fields;
        const QUrlQuery form(QString::fromUtf8(answer.body));
        for (const auto& [name, value] : form.queryItems(QUrl::FullyDecoded)) {
            fields.insert(name, value);
        }
        return fields;
    }
    return std::nullopt;
}

// "error: error_description" of an error answer (RFC 6749 5.2).
QString ErrorWords(const QVariantMap& fields) {
    QString words = fields.value(QStringLiteral("error")).toString();
    const QString description = fields.value(QStringLiteral("error_description")).toString();
    if (!description.isEmpty()) {
        // error=invalid_grant with error_description=expired gives "invalid_grant: expired"; a
        // description alone stands without a colon.
        words += (words.isEmpty() ? QString() : QStringLiteral(": ")) + description;
    }
    return words;
}

// Why no answer came. Qt's own words are added only where ours say too
// little, for the one who has to find out more.
QString NetworkWords(const TokenAnswer& answer) {
    switch (answer.error) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("接続を拒否されました");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("サーバーが接続を切りました");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("サーバーが見つかりません");
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:  // the transfer's time-out
            return QStringLiteral("時間内に応答がありませんでした");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return QStringLiteral("ネットワークにつながっていません");
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return QStringLiteral("プロキシを通れませんでした");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("TLSで接続できませんでした. 詳細: \"") + answer.errorText +
                   QLatin1Char('"');
        default:
            return QStringLiteral("通信に失敗しました. 詳細: \"") + answer.errorText +
                   QLatin1Char('"');
    }
}

}  // namespace

QString TokenEndpointRefusal(const QUrl& url) {
    // A URL without a host, such as a relative path, is refused whatever its scheme.
    if (url.isValid() && !url.host().isEmpty()) {
        if (url.scheme() == QLatin1String("https")) {
            return {};
        }
        // Plain http is accepted only when mail::IsLoopbackHost accepts the host.
        if (url.scheme() == QLatin1String("http") &&
            mail::IsLoopbackHost(url.host().toStdString())) {
            return {};
        }
    }
    // User info, query and fragment are dropped from the URL shown to the user, since they may
    // carry credentials.
    const QString shown =
        url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return kEndpoint + (shown.isEmpty() ? QString() : QStringLiteral(" (") + shown + ')') +
           QStringLiteral(
               " にはトークンを送れません. https:// のアドレスか、このコンピューター "
               "(127.0.0.1、::1、localhost) への http:// のアドレスを指定してください.");
}

TokenAnswer TokenAnswer::Of(QNetworkReply& reply) {
    TokenAnswer answer;
    answer.error = reply.error();
    answer.errorText = reply.errorString();
    // toInt gives 0 when the reply has no status attribute, and GrantFromAnswer reads that as no
    // connection.
    answer.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.reasonPhrase = QString::fromUtf8(
        reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    answer.contentType = reply.rawHeader("Content-Type");
    // readAll consumes the body, so each reply should be read into a TokenAnswer only once.
    answer.body = reply.readAll();
    return answer;
}

QString TokenFailureText(TokenRequest request, const QString& why) {
    return (request == TokenRequest::SignIn
                ? QStringLiteral("トークンを受け取れませんでした: ")
                : QStringLiteral("アクセストークンを更新できませんでした: ")) +
           why;
}

OAuthGrant GrantFromAnswer(const TokenAnswer& answer, TokenRequest request,
                           const QStringList& secrets) {
    // Builds the exception rather than throwing it, so each branch below throws with its own
    // sentence.
    const auto failure = [request](const QString& why) {
        return TokenUnavailable(TokenFailureText(request, why).toStdString());
    };
    // Status 0 means no HTTP answer arrived at all, so only the network error can say why.
    if (answer.status == 0) {
        throw failure(kEndpoint + QStringLiteral("に接続できませんでした (") +
                      NetworkWords(answer) + ')');
    }
    const std::optional<QVariantMap> fields = FieldsOf(answer);
    // HTML counts only when the body gave no fields, so a JSON error sent as text/html is still
    // read as JSON.
    const bool html = !fields && LooksLikeHtml(answer);
    const QString words = Cleaned(fields ? ErrorWords(*fields)
                                  : html ? HtmlTitle(answer.body)
                                         : QString(),
                                  secrets);
    const QString status = QStringLiteral(" (HTTP %1)").arg(answer.status);
    // When the body gave no words, the reason phrase is used instead, such as "Bad Request".
    const QString wordsOrPhrase = words.isEmpty() ? Cleaned(answer.reasonPhrase, secrets) : words;
    // 400 and 401 are the provider's refusal of the grant or of the client;
    // anything else (a server error, a proxy's page) may pass by itself.
    if (answer.status == 400 || answer.status == 401) {
        const QString why =
            QStringLiteral("プロバイダーが要求を断りました") + status + Quoted(wordsOrPhrase);
        // On a renewal, a refusal means the refresh token no longer works. OAuthTokens stores this
        // SignInNeeded and stops asking the provider.
        if (request == TokenRequest::Refresh) {
            throw SignInNeeded(TokenFailureText(request, why).toStdString());
        }
        throw failure(why);
    }
    if (answer.status < 200 || answer.status > 299) {
        throw failure(kEndpoint + QStringLiteral("がエラーを返しました") + status +
                      Quoted(wordsOrPhrase));
    }
    // Checked after the status: a 2xx with a transfer error means the body may be cut short.
    if (answer.error != QNetworkReply::NoError) {
        throw failure(kEndpoint + QStringLiteral("の応答が途中で切れました (") +
                      NetworkWords(answer) + ')');
    }
    // A broken answer may hold tokens: nothing of it is quoted.
    if (html) {
        // Here the words are only the page's title, never its body.
        throw failure(kEndpoint + QStringLiteral("がトークンではなくHTMLのページを返しました") +
                      Quoted(words));
    }
    if (!fields) {
        throw failure(kEndpoint + QStringLiteral("の応答が壊れていました (JSONとして読めません. "
                                                 "途中で切れているかもしれません)"));
    }
    OAuthGrant grant;
    grant.accessToken = fields->value(QStringLiteral("access_token")).toString();
    grant.refreshToken = fields->value(QStringLiteral("refresh_token")).toString();
    bool known = false;
    const qlonglong seconds = fields->value(QStringLiteral("expires_in")).toLongLong(&known);
    // If expires_in is missing, not a number or negative, expiresAt stays invalid, which
    // OAuthTokens treats as no known lifetime. A value of 3600 gives now plus one hour.
    if (known && seconds >= 0) {
        grant.expiresAt = QDateTime::currentDateTimeUtc().addSecs(seconds);
    }
    // A 2xx answer with error fields but no access_token ends here and quotes those words.
    if (grant.accessToken.isEmpty()) {
        throw failure(kEndpoint + QStringLiteral("の応答にアクセストークンがありませんでした") +
                      Quoted(words));
    }
    return grant;
}
