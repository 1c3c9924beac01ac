/*
 * Builds the notification, forward and report mails as body text with bare CR line ends. The
 * subject and sender headers are MIME-encoded, and the body is converted with jtext::ConvertJCode.
 * Every header text first passes through OneHeaderLine, so a CR or LF in a subject or address
 * becomes a space.
 */
#include "core/pass/MailComposer.h"

#include "core/pass/PassTexts.h"
#include "jtext/jconvert.h"

namespace {

constexpr char kCr = '\r';
constexpr std::string_view kHyphenLine = "-----------------------------------";
constexpr int kJis = 2;

// Characters `from` (1-based) to `from + count - 1` of `text`, as far as the
// text reaches.
std::string_view Piece(std::string_view text, std::size_t from, std::size_t count) {
    // A start past the end gives an empty piece instead of letting substr throw, and substr clips
    // a count that runs past the end: Piece("abcde", 4, 5) is "de" and Piece("abc", 5, 2) is
    // empty.
    if (from > text.size()) {
        return {};
    }
    return text.substr(from - 1, count);
}

// "yyyymmddhhnnss" shown as "yyyy/mm/dd hh:nn:ss".
std::string ShownDate(std::string_view stamp) {
    // A short stamp still gets every separator; for example, "1234" comes out as "1234// ::".
    std::string shown;
    shown.append(Piece(stamp, 1, 4)).append("/").append(Piece(stamp, 5, 2));
    shown.append("/").append(Piece(stamp, 7, 2)).append(" ").append(Piece(stamp, 9, 2));
    shown.append(":").append(Piece(stamp, 11, 2)).append(":").append(Piece(stamp, 13, 2));
    return shown;
}

// A header value never carries a line break of its own: one would end the
// header and let the rest pose as headers or body.
std::string OneHeaderLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

std::string EncodedHeader(std::string text) {
    return jtext::EncodeMimeHeader(OneHeaderLine(std::move(text)));
}

}  // namespace

ComposedMail ComposeNotification(std::string_view subject, std::string_view sender,
                                 std::string_view keyword, std::string_view dateStamp,
                                 std::string_view mailAddress, const PublisherFooter& footer) {
    using namespace pass_text;
    std::string body;
    body.append(kOpenQuote).append(keyword).append(kContains) += kCr;
    body.append(kMailArrived) += kCr;
    body += kCr;
    body.append(kSubjectLabel).append(subject) += kCr;
    body.append(kSenderLabel).append(sender) += kCr;
    body.append(kDateLabel).append(ShownDate(dateStamp)) += kCr;
    // Four CRs in a row leave blank lines between the message details and the footer block.
    body.append(4, kCr);
    body.append(kHyphenLine) += kCr;
    body.append(kProductName) += kCr;
    body.append(footer.name) += kCr;
    body.append(footer.url) += kCr;
    body.append(kHyphenLine) += kCr;
    body += kCr;

    ComposedMail mail;
    // Only the keyword goes into the notification's subject; the matched message's own subject
    // appears in the body.
    mail.subject = EncodedHeader(std::string(kNotifySubjectPrefix).append(keyword));
    mail.sender = EncodedHeader(std::string(mailAddress));
    mail.body = jtext::ConvertJCode(body, kJis);
    return mail;
}

ComposedMail ComposeForward(std::string_view subject, std::string_view sender,
                            const std::vector<std::string>& bodyList,
                            std::string_view mailAddress) {
    std::string body(sender);
    body.append(" wrote:") += kCr;
    body += kCr;
    for (const std::string& line : bodyList) {
        // Each body line loses the bytes 0x00 to 0x20 at both ends before its CR is added, so a
        // line's own CR or LF is not doubled.
        body.append(TrimControlBytes(line)) += kCr;
    }

    ComposedMail mail;
    mail.subject = EncodedHeader(std::string("Fw: ").append(subject));
    mail.sender = EncodedHeader(std::string(mailAddress));
    mail.body = jtext::ConvertJCode(body, kJis);
    return mail;
}

ComposedMail ComposeReport(std::string_view subject, const std::vector<std::string>& lines,
                           std::string_view mailAddress) {
    std::string body;
    for (const std::string& line : lines) {
        body.append(TrimControlBytes(line)) += kCr;
    }
    ComposedMail mail;
    mail.subject = EncodedHeader(std::string(subject));
    mail.sender = EncodedHeader(std::string(mailAddress));
    mail.body = jtext::ConvertJCode(body, kJis);
    return mail;
}
