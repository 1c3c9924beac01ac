/*
 * Reads one IMAP response from a LineConnection and turns it into an ImapResponse.
 * ReadImapResponse makes a fresh Parser for each response, and Parser moves a cursor over the
 * current line. A continuation keeps its text. A status response keeps its optional code and free
 * text. Any other response becomes a tree of ImapValues. A literal ending a line is either
 * streamed to the sink that the route gives for its item name or held in memory, and then parsing
 * resumes on the next line. Going past any of the limits on held bytes, value count, nesting depth
 * or literal size closes the connection and throws MailError. The file also holds the small
 * helpers of ImapValue and ImapResponse, and ImapUpper.
 */
#include "mail/ImapResponse.h"

#include <array>
#include <charconv>
#include <utility>

#include "mail/LineConnection.h"
#include "mail/MailError.h"

namespace mail {
namespace {

constexpr std::array<std::string_view, 5> kStatusWords = {"OK", "NO", "BAD", "BYE", "PREAUTH"};

// Unlike the fetch variant, 0 reads as "0バイト" because a MiB form needs at least one MiB.
std::string SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    return bytes >= kMiB && bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                                              : std::to_string(bytes) + "バイト";
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Reads one response by a cursor over its current line; a literal at the end
// of a line is read and the response goes on with the next line.
class Parser {
public:
    Parser(LineConnection& connection, const ImapLiteralRoute& route, const ImapReadLimits& limits)
        : connection_(connection), route_(route), limits_(limits) {}

    ImapResponse Read() {
        NextLine();
        ImapResponse response;
        // Only a bounded prefix of the line is kept for error texts.
        response.line = line_.substr(0, ImapResponse::kMaxQuotedLine);
        if (line_.starts_with('+')) {
            response.kind = ImapResponse::Kind::Continuation;
            // "+ abc" and "+abc" both give "abc", and a lone "+" gives an empty text.
            response.text = line_.substr(line_.starts_with("+ ") ? 2 : 1);
            return response;
        }
        const std::string tag(Word());
        response.kind = tag == "*" ? ImapResponse::Kind::Untagged : ImapResponse::Kind::Tagged;
        if (response.kind == ImapResponse::Kind::Tagged) {
            response.tag = tag;
        }
        std::string word(Word());
        // For "* 12 EXISTS", number is 12 and name is EXISTS. A count over 19 digits leaves number
        // empty.
        if (response.kind == ImapResponse::Kind::Untagged && AllDigits(word)) {
            response.number = ImapValue{ImapValue::Kind::Atom, word, {}, 0}.Number();
            word = Word();
        }
        response.name = ImapUpper(word);
        // A status word after a number, as in "* 3 OK", is not a status, so its rest is parsed as
        // data.
        if (!response.number && IsStatusWord(response.name)) {
            response.status = std::exchange(response.name, {});
            RestAsText(response);
            return response;
        }
        response.data = Values(0, false);
        return response;
    }

private:
    static bool IsStatusWord(std::string_view word) {
        for (const auto status : kStatusWords) {
            if (word == status) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] bool AtEnd() const { return pos_ >= line_.size(); }

    void NextLine() {
        line_ = connection_.ReadLine();
        pos_ = 0;
        // Every line of one response counts toward maxHeldBytes, literals held in memory included.
        Hold(line_.size());
    }

    void Hold(std::size_t bytes) {
        held_ += bytes;
        if (held_ > limits_.maxHeldBytes) {
            Refuse("サーバーの応答が上限の" + SizeText(limits_.maxHeldBytes) + "を超えています");
        }
    }

    [[noreturn]] void Refuse(const std::string& why) {
        // Closing first keeps the connection from being used again while its position inside the
        // response is unknown.
        connection_.Close();
        throw MailError(why);
    }

    void SkipSpaces() {
        while (!AtEnd() && line_[pos_] == ' ') {
            ++pos_;
        }
    }

    // The next run of bytes up to a space: a tag, a number, a name.
    std::string_view Word() {
        SkipSpaces();
        const std::size_t start = pos_;
        while (!AtEnd() && line_[pos_] != ' ') {
            ++pos_;
        }
        // The view points into line_, so it is only valid until the next NextLine. Read copies it
        // at once.
        return std::string_view(line_).substr(start, pos_ - start);
    }

    // resp-text (RFC 3501 9): an optional "[CODE args]", then free text in
    // which parentheses and quotes mean nothing.
    void RestAsText(ImapResponse& response) {
        SkipSpaces();
        if (!AtEnd() && line_[pos_] == '[') {
            // When "]" is missing, the code runs to the end of the line and the text is empty.
            const std::size_t close = line_.find(']', pos_);
            const std::size_t end = close == std::string::npos ? line_.size() : close;
            const std::string_view inside =
                std::string_view(line_).substr(pos_ + 1, end - pos_ - 1);
            const std::size_t space = inside.find(' ');
            // For "[UIDNEXT 42] ok", code.name is UIDNEXT, code.args is "42" and text is "ok".
            response.code.name = ImapUpper(inside.substr(0, space));
            if (space != std::string_view::npos) {
                response.code.args = std::string(inside.substr(space + 1));
            }
            pos_ = close == std::string::npos ? line_.size() : close + 1;
            SkipSpaces();
        }
        response.text = line_.substr(std::min(pos_, line_.size()));
    }

    void Count() {
        // Counts every value at every depth across the whole response.
        if (++values_ > limits_.maxValues) {
            Refuse("サーバーの応答の要素が上限の" + std::to_string(limits_.maxValues) +
                   "個を超えています");
        }
    }

    // Values up to the ")" that closes the list (inList) or to the end of the
    // response. A list still open there is taken as closed; a ")" that
    // closes nothing is passed over.
    std::vector<ImapValue> Values(std::size_t depth, bool inList) {
        std::vector<ImapValue> out;
        for (;;) {
            SkipSpaces();
            if (AtEnd()) {
                return out;
            }
            const char c = line_[pos_];
            if (c == ')') {
                ++pos_;
                if (inList) {
                    return out;
                }
                continue;
            }
            Count();
            if (c == '(') {
                // Top-level values have depth 0, so "((a))" reaches depth 2.
                if (depth + 1 > limits_.maxDepth) {
                    Refuse("サーバーの応答の括弧の入れ子が上限の" +
                           std::to_string(limits_.maxDepth) + "段を超えています");
                }
                ++pos_;
                ImapValue list{ImapValue::Kind::List, {}, {}, 0};
                list.items = Values(depth + 1, true);
                out.push_back(std::move(list));
            } else if (c == '"') {
                out.push_back(Quoted());
            } else if (const auto size = LiteralHere()) {
                // A literal right after an atom is named by that atom. In "(UID 7 BODY[] {120}"
                // the literal's item is "BODY[]", which is what the route matches on.
                const bool named = !out.empty() && out.back().kind == ImapValue::Kind::Atom;
                out.push_back(Literal(*size, named ? ImapUpper(out.back().text) : std::string()));
            } else {
                out.push_back(Atom());
            }
        }
    }

    // A quoted string; "\" takes the next byte as it is.
    ImapValue Quoted() {
        ImapValue value{ImapValue::Kind::String, {}, {}, 0};
        // A quoted string ends at its closing quote or at the end of the line, whichever comes
        // first.
        for (++pos_; !AtEnd(); ++pos_) {
            const char c = line_[pos_];
            if (c == '"') {
                ++pos_;
                break;
            }
            // A backslash as the last byte of the line is kept as text.
            if (c == '\\' && pos_ + 1 < line_.size()) {
                ++pos_;
            }
            value.text += line_[pos_];
        }
        return value;
    }

    // An atom runs to a space or a parenthesis; a "[" takes everything up to
    // its "]" with it, for the sections of FETCH items:
    // BODY[HEADER.FIELDS (FROM SUBJECT)]<0>.
    ImapValue Atom() {
        const std::size_t start = pos_;
        while (!AtEnd()) {
            const char c = line_[pos_];
            if (c == ' ' || c == '(' || c == ')' || (c == '"' && pos_ > start)) {
                break;
            }
            // Spaces and parentheses inside "[...]" stay in the atom. Without a "]" the atom runs
            // to the end of the line.
            if (c == '[') {
                const std::size_t close = line_.find(']', pos_);
                pos_ = close == std::string::npos ? line_.size() : close + 1;
                continue;
            }
            ++pos_;
        }
        if (pos_ == start) {
            ++pos_;  // a lone '"' cannot be here: Values takes it as a string
        }
        ImapValue value{ImapValue::Kind::Atom, line_.substr(start, pos_ - start), {}, 0};
        // NIL in any case becomes a Nil value with empty text.
        if (ImapUpper(value.text) == "NIL") {
            value = ImapValue{ImapValue::Kind::Nil, {}, {}, 0};
        }
        return value;
    }

    // The size of a literal announced here: "{n}", "{n+}" or "~{n}" ending
    // the line (RFC 3501 4.3, RFC 7888, RFC 3516). Anything else is an atom.
    std::optional<std::uint64_t> LiteralHere() const {
        std::size_t at = pos_;
        if (line_[at] == '~') {
            ++at;
        }
        // "{n}" counts as a literal only when it ends the line. Elsewhere it is parsed as an atom.
        if (at >= line_.size() || line_[at] != '{' || line_.back() != '}') {
            return std::nullopt;
        }
        // "{12+}" leaves "12", and "~{3}" leaves "3".
        std::string_view digits = std::string_view(line_).substr(at + 1);
        digits.remove_suffix(1);
        if (digits.ends_with('+')) {
            digits.remove_suffix(1);
        }
        std::uint64_t size = 0;
        // Nineteen digits always fit in 64 bits. Twenty could go past 18446744073709551615.
        if (!AllDigits(digits) || digits.size() > 19) {
            return std::nullopt;
        }
        (void)std::from_chars(digits.data(), digits.data() + digits.size(), size);
        return size;
    }

    ImapValue Literal(std::uint64_t size, const std::string& item) {
        ImapLiteralSink sink;
        // The route is asked only for literals named by an atom before them.
        if (route_ && !item.empty()) {
            sink = route_(item, size);
        }
        // Streamed and held literals have their own caps, and both are checked before any byte is
        // read.
        if (sink && size > limits_.maxStreamedLiteral) {
            Refuse("サーバーが上限の" + SizeText(limits_.maxStreamedLiteral) + "を超える" +
                   SizeText(size) + "のデータを送ると伝えてきました");
        }
        if (!sink && size > limits_.maxHeldLiteral) {
            Refuse("サーバーが上限の" + SizeText(limits_.maxHeldLiteral) + "を超える" +
                   SizeText(size) + "の文字列を送ると伝えてきました");
        }
        // size records the announced length, including for a streamed value whose text stays
        // empty.
        ImapValue value{sink ? ImapValue::Kind::Streamed : ImapValue::Kind::String, {}, {}, size};
        if (sink) {
            connection_.ReadBytes(size, sink);
        } else {
            // A held literal counts toward the same per-response total as the lines.
            Hold(static_cast<std::size_t>(size));
            value.text.reserve(static_cast<std::size_t>(size));
            connection_.ReadBytes(size,
                                  [&value](std::string_view piece) { value.text.append(piece); });
        }
        // After the literal's bytes, parsing continues with the rest of the response on the next
        // line.
        NextLine();
        return value;
    }

    LineConnection& connection_;
    // route_ and limits_ are references, so the Parser must not outlive the arguments it was built
    // from. ReadImapResponse uses it only for one call.
    const ImapLiteralRoute& route_;
    const ImapReadLimits& limits_;
    std::string line_;
    std::size_t pos_ = 0;
    std::size_t values_ = 0;
    // held_ and values_ accumulate over one response, and each new Parser starts them at zero.
    std::size_t held_ = 0;
};

}  // namespace

// Case-insensitive and for atoms only. For example, "\trash" matches "\Trash", but a quoted
// "\Trash" does not.
bool ImapValue::Is(std::string_view name) const {
    return kind == Kind::Atom && ImapUpper(text) == ImapUpper(name);
}

std::optional<std::uint64_t> ImapValue::Number() const {
    // Only an atom of 1 to 19 digits gives a number, for the same 64-bit reason as LiteralHere.
    if (kind != Kind::Atom || !AllDigits(text) || text.size() > 19) {
        return std::nullopt;
    }
    std::uint64_t n = 0;
    (void)std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// Drops the tag from a tagged line, so "a3 NO [LIMIT] busy" becomes "NO [LIMIT] busy". The line
// may already be truncated.
std::string ImapResponse::Words() const {
    if (kind != Kind::Tagged) {
        return line;
    }
    const std::size_t space = line.find(' ');
    return space == std::string::npos ? line : line.substr(space + 1);
}

// Only ASCII a to z change, and other bytes, including UTF-8, pass through untouched.
std::string ImapUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

ImapResponse ReadImapResponse(LineConnection& connection, const ImapLiteralRoute& route,
                              const ImapReadLimits& limits) {
    // A new Parser per call makes every limit apply to one response at a time.
    return Parser(connection, route, limits).Read();
}

}  // namespace mail
