/*
 * Builds the text of an outgoing mail. Header values are first flattened to one line, then address
 * fields are re-rendered from parsed mailboxes, and each "Name: value" line is folded to 78
 * characters. The DATA text is then assembled from those header lines and the body's lines.
 * BreakPoint looks for break points for FoldHeaderLine. SplitBodyLines feeds ComposeData, and
 * Addresses gives the bare addr-specs of a list.
 */
#include "mail/SmtpMessage.h"

#include "mail/Address.h"
#include "mail/DateTime.h"
#include "mail/HeaderDecoding.h"

namespace mail {
namespace {

// The limit counts a line's characters without its CR LF, and a continuation's leading blank is
// part of its length.
constexpr std::size_t kMaxHeaderLine = 78;

std::string MailboxText(const Mailbox& mailbox) {
    return FormatMailboxQuoted(mailbox);
}

// Every parsed mailbox is rendered again and joined with ", ". Text that parses to no mailbox
// gives an empty string, and ComposeHeaderLines then drops that header.
std::string FormatList(std::string_view text) {
    std::string out;
    for (const auto& mailbox : ParseAddressList(text)) {
        out += out.empty() ? "" : ", ";
        out += MailboxText(mailbox);
    }
    return out;
}

// Where the line may be broken: the length of the piece before the break, the
// first one beyond `limit` when there is none within. npos when none.
std::size_t BreakPoint(std::string_view line, std::size_t minPiece, std::size_t limit) {
    // The last break found so far whose piece length is within `limit`, so the longest piece that
    // still fits wins.
    std::size_t best = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a backslash skips the next character, so an escaped quote does not end the
        // quoted part.
        if (quoted && c == '\\') {
            ++i;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        }
        if (quoted) {
            continue;
        }
        std::size_t piece = std::string_view::npos;
        if (c == ' ' || c == '\t') {
            piece = i;  // the blank is replaced by the continuation's space
        } else if (c == ',') {
            piece = i + 1;
        }
        // A piece shorter than `minPiece` would leave too little before the break. A piece
        // reaching the end of the line would leave an empty remainder, so neither is used.
        if (piece == std::string_view::npos || piece < minPiece || piece >= line.size()) {
            continue;
        }
        if (piece > limit) {
            return best != std::string_view::npos ? best : piece;
        }
        best = piece;
    }
    return best;
}

}  // namespace

std::string FoldHeaderLine(std::string_view line) {
    std::string out;
    const auto colon = line.find(':');
    // Keeps the first break after the blank that follows the colon. For "Subject: x", the colon is
    // at 7, so minPiece is 9, and the blank at 8 (piece 8) is skipped. The header name therefore
    // never stands alone on its line.
    std::size_t minPiece = colon == std::string_view::npos ? 1 : colon + 2;
    std::size_t indent = 0;  // the continuation's leading space counts
    // Each pass removes at least one character, because `cut` is at least `minPiece` and so at
    // least 1. The loop therefore ends.
    while (line.size() + indent > kMaxHeaderLine) {
        // A continuation gets a limit of 77, so the blank that starts it brings it to 78.
        const std::size_t cut = BreakPoint(line, minPiece, kMaxHeaderLine - indent);
        if (cut == std::string_view::npos) {
            break;
        }
        out.append(line.substr(0, cut));
        out.append("\r\n");
        line.remove_prefix(cut);
        // The blank at the break starts the continuation, so that unfolding
        // gives back the line as it was, a tab as a tab.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            out += line[0];
            line.remove_prefix(1);
        } else {
            out += ' ';
        }
        // On a continuation only a break at position 0 is excluded, since it would give an empty
        // piece.
        minPiece = 1;
        indent = 1;
    }
    out.append(line);
    return out;
}

std::vector<std::string> ComposeHeaderLines(std::string_view subject, std::string_view recipient,
                                            std::string_view sender, std::time_t now) {
    // Unparsable sender text is kept as it is rather than dropping the From header.
    const std::string from = OneLine(std::string(sender));
    const auto senders = ParseAddressList(from);
    const std::pair<std::string_view, std::string> fields[] = {
        {"From", senders.empty() ? from : MailboxText(senders.front())},
        {"Subject", OneLine(std::string(subject))},
        {"To", FormatList(OneLine(std::string(recipient)))},
        {"Date", FormatRfc5322Date(now)},
        {"X-Priority", "3"},
        {"X-Mailer", "DremMailer 1.00.10"},
    };
    std::vector<std::string> lines;
    for (const auto& [name, value] : fields) {
        // Only an empty value is skipped, so the header order of the array is kept in `lines`.
        if (!value.empty()) {
            lines.push_back(FoldHeaderLine(std::string(name) + ": " + value));
        }
    }
    return lines;
}

// A lone CR and a lone LF each end a line, and CR LF counts as one break. For example, "a\r\rb\n"
// gives "a", "", "b". An empty body gives no lines.
std::vector<std::string> SplitBodyLines(std::string_view body) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\r' && body[i] != '\n') {
            continue;
        }
        lines.emplace_back(body.substr(start, i - start));
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    // Only text after the last break becomes a line, so "a\n" gives just "a".
    if (start < body.size()) {
        lines.emplace_back(body.substr(start));
    }
    return lines;
}

std::vector<std::string> Addresses(std::string_view list) {
    std::vector<std::string> addresses;
    for (const auto& mailbox : ParseAddressList(OneLine(std::string(list)))) {
        // Mailboxes that parse with an empty address are dropped and are never handed on as
        // recipients.
        if (!mailbox.address.empty()) {
            addresses.push_back(mailbox.address);
        }
    }
    return addresses;
}

std::string ComposeData(const std::vector<std::string>& headerLines, std::string_view body) {
    std::string data;
    for (const auto& line : headerLines) {
        data += line;
        data += "\r\n";
    }
    // The empty line that separates the header from the body. It is written even when there are no
    // header lines.
    data += "\r\n";
    for (const auto& line : SplitBodyLines(body)) {
        if (line.starts_with('.')) {
            data += '.';  // RFC 5321 transparency
        }
        data += line;
        // Every body line, the last included, ends in CR LF, so the caller can append the final
        // "." line directly.
        data += "\r\n";
    }
    return data;
}

}  // namespace mail
