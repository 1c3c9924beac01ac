/*
 * Turns one raw message into a Message. SplitEntity separates the header fields from the body, and
 * the Subject, From and Date fields are decoded into the message's header texts. The body becomes
 * either a list of MessageParts or plain lines. A multipart body is cut at its boundary by
 * SplitMultipart, and CollectParts re-splits each piece and walks them depth-first, turning each
 * leaf into a transfer-decoded MessagePart. SplitsAtBoundary, IsEncodedBody and IsTextPart decide
 * this structure, and the depth carried through CollectParts stops splitting at kMaxMimeDepth.
 */
#include <algorithm>
#include <optional>

#include "mail/Address.h"
#include "mail/DateTime.h"
#include "mail/HeaderDecoding.h"
#include "mail/Message.h"
#include "mail/MimeEntity.h"
#include "mail/TransferDecoding.h"

namespace mail {
namespace {

// An empty Content-Type or a token without a slash, such as "text" alone, falls back to
// "text/plain".
std::string ContentTypeOf(const HeaderParameters& type) {
    return type.token.empty() || type.token.find('/') == std::string::npos ? "text/plain"
                                                                           : type.token;
}

// Only the first token of the Content-Transfer-Encoding value counts, lower-cased by
// ParseParameters, so "Base64; x=y" still decodes; 7bit, 8bit, binary and unknown encodings pass
// the body through unchanged.
std::string TransferDecode(std::string_view body, const std::string& encoding) {
    const HeaderParameters cte = ParseParameters(encoding);
    if (cte.token == "base64") {
        return DecodeBase64Lenient(body);
    }
    if (cte.token == "quoted-printable") {
        return DecodeQuotedPrintable(body);
    }
    return std::string(body);
}

bool HasNameParameter(const HeaderParameters& type) {
    for (const auto& [name, value] : type.parameters) {
        // The "name*" prefix also matches RFC 2231 forms such as "name*" and "name*0*", so a part
        // named only in extended form still counts as named.
        if (name == "name" || name.starts_with("name*")) {
            return true;
        }
    }
    return false;
}

MessagePart LeafPart(const MimeEntity& entity) {
    const HeaderParameters type = ParseParameters(entity.Value("content-type"));
    MessagePart part;
    part.contentType = ContentTypeOf(type);
    part.charset = type.Get("charset");
    part.isText = IsTextPart(entity);
    // The body is a view into the raw text; the decoded content is an owned string.
    part.content = TransferDecode(entity.body, entity.Value("content-transfer-encoding"));
    return part;
}

// Whether `line` is the delimiter "--boundary" (close: "--boundary--"),
// blanks after it allowed.
enum class Delimiter { kNone, kPart, kClose };
// With boundary "b": "--b\r\n" leaves rest "\r\n", which is blanks only, so the result is kPart;
// "--b--  \n" gives kClose; "--bc\n" leaves "c\n", so the result is kNone.
Delimiter DelimiterKind(std::string_view line, std::string_view boundary) {
    // The size test comes first so that substr(2, ...) is never called on a line shorter than two
    // bytes.
    if (line.size() < boundary.size() + 2 || !line.starts_with("--") ||
        line.substr(2, boundary.size()) != boundary) {
        return Delimiter::kNone;
    }
    std::string_view rest = line.substr(boundary.size() + 2);
    const bool close = rest.starts_with("--");
    if (close) {
        rest.remove_prefix(2);
    }
    if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        return Delimiter::kNone;
    }
    return close ? Delimiter::kClose : Delimiter::kPart;
}

// The body parts of a multipart body. A missing close delimiter ends the
// last part at the end of the text.
std::vector<std::string_view> SplitMultipart(std::string_view body, std::string_view boundary) {
    std::vector<std::string_view> parts;
    // Stays empty until the first delimiter, so the preamble before it is never returned as a
    // part.
    std::optional<std::size_t> partStart;
    std::size_t pos = 0;
    while (pos < body.size()) {
        const std::size_t lineStart = pos;
        const auto lf = body.find('\n', pos);
        // The line keeps its LF, which DelimiterKind accepts among its trailing blanks.
        pos = lf == std::string_view::npos ? body.size() : lf + 1;
        const Delimiter kind = DelimiterKind(body.substr(lineStart, pos - lineStart), boundary);
        if (kind == Delimiter::kNone) {
            continue;
        }
        if (partStart) {
            // The line end before a delimiter belongs to the delimiter.
            std::size_t end = lineStart;
            // For "a\r\n--b" with the part starting at 0, end goes from 3 to 2 to 1, so the part
            // is "a". The end > *partStart tests keep an empty part from reaching back before its
            // own start.
            if (end > *partStart && body[end - 1] == '\n') {
                --end;
                if (end > *partStart && body[end - 1] == '\r') {
                    --end;
                }
            }
            parts.push_back(body.substr(*partStart, end - *partStart));
        }
        if (kind == Delimiter::kClose) {
            // The epilogue after the close delimiter is ignored; a close delimiter before any part
            // delimiter gives no parts.
            return parts;
        }
        // The next part starts after the delimiter's own line end; two delimiters in a row give an
        // empty part.
        partStart = pos;
    }
    if (partStart) {
        parts.push_back(body.substr(std::min(*partStart, body.size())));
    }
    return parts;
}

// Walks a MIME tree depth-first; every leaf becomes one part.
void CollectParts(const MimeEntity& entity, int depth, std::vector<MessagePart>& parts) {
    // A non-multipart entity, a multipart without a boundary, or one at kMaxMimeDepth becomes a
    // single leaf, which bounds the recursion.
    if (!SplitsAtBoundary(entity, depth)) {
        parts.push_back(LeafPart(entity));
        return;
    }
    const std::string boundary = ParseParameters(entity.Value("content-type")).Get("boundary");
    for (const std::string_view raw : SplitMultipart(entity.body, boundary)) {
        // Each piece is split into its own header and body; its views still point into the raw
        // message text.
        CollectParts(SplitEntity(raw), depth + 1, parts);
    }
}

// The first address of the From header. An entry without a domain before
// one with a domain ("\"Boss <ceo@example.jp>\", <x@example.net>") is a name
// standing alone, and the address after it is the sender; a From of a local
// user alone ("root") is that user.
void ReadSender(const std::string& from, Message& message) {
    const auto list = ParseAddressList(from);
    // An unreadable or empty From leaves fromName and fromAddress empty.
    if (list.empty()) {
        return;
    }
    const auto found = std::find_if(list.begin(), list.end(), [](const Mailbox& mailbox) {
        return HasDomain(mailbox.address);
    });
    // When no entry has a domain, the first one is taken, e.g. a bare "root".
    const Mailbox& sender = found == list.end() ? list.front() : *found;
    message.fromName = OneLine(DecodeEncodedWords(sender.name));
    message.fromAddress = OneLine(DecodeEncodedWords(sender.address));
}

}  // namespace

bool SplitsAtBoundary(const MimeEntity& entity, int depth) {
    const HeaderParameters type = ParseParameters(entity.Value("content-type"));
    // Without a boundary parameter there is nothing to split at, so the entity is taken as one
    // part.
    return type.token.starts_with("multipart/") && !type.Get("boundary").empty() &&
           depth < kMaxMimeDepth;
}

bool IsEncodedBody(const MimeEntity& entity) {
    const std::string encoding = ParseParameters(entity.Value("content-transfer-encoding")).token;
    return encoding == "base64" || encoding == "quoted-printable";
}

bool IsTextPart(const MimeEntity& entity) {
    const HeaderParameters type = ParseParameters(entity.Value("content-type"));
    const HeaderParameters disposition = ParseParameters(entity.Value("content-disposition"));
    // Tokens are lower-cased, so "Attachment" also matches; a missing or "inline" disposition
    // counts as text unless a name parameter is present.
    return disposition.token != "attachment" && !HasNameParameter(type);
}

Message ParseMessage(std::string_view raw) {
    const MimeEntity entity = SplitEntity(raw);
    Message message;
    message.subject = OneLine(DecodeEncodedWords(entity.Value("subject")));
    ReadSender(entity.Value("from"), message);
    // Control characters and bytes outside ASCII are dropped one by one instead of rejecting the
    // whole header.
    for (const char c : entity.Value("date")) {
        if (c >= 0x20 && c <= 0x7E) {
            message.dateHeader.push_back(c);
        }
    }
    // When the date cannot be read, message.date keeps the default zero date.
    if (const auto instant = ParseRfc5322Date(entity.Value("date"))) {
        message.date = ToLocalDateTime(*instant);
    }

    message.bodyCharset = ParseParameters(entity.Value("content-type")).Get("charset");
    if (SplitsAtBoundary(entity, 0)) {
        CollectParts(entity, 0, message.parts);
    } else if (IsEncodedBody(entity)) {
        message.parts.push_back(LeafPart(entity));
    }
    // This also covers a multipart whose delimiters never appear: its body is then read as lines,
    // delimiters included.
    if (message.parts.empty()) {
        message.bodyLines = SplitLines(entity.body);
    }
    return message;
}

}  // namespace mail
