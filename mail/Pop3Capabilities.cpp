/*
 * Turns the text of a CAPA reply into a Pop3Capabilities value. ParseCapaReply cuts the content
 * into lines and strips a trailing CR from each. It splits each line into blank-separated words
 * with Words, upper-cases the first word with Upper and sets the matching field. HasSasl uses the
 * same Upper, so mechanism lookups ignore case.
 */
#include "mail/Pop3Capabilities.h"

#include <algorithm>

namespace mail {
namespace {

// RFC 2449 gives LOGIN-DELAY no upper bound; a day is more than any server
// asks, and the bound keeps the number in range.
constexpr long kMaxLoginDelay = 24L * 60 * 60;

// Only space and tab separate words; any other byte, control bytes included, belongs to a word.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// ASCII only: bytes outside a-z, including the bytes of multi-byte characters, pass unchanged.
std::string Upper(std::string_view word) {
    std::string out(word);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Runs of blanks count as one separator, and leading or trailing blanks give no empty word, so
// "SASL  plain LOGIN " gives SASL, plain and LOGIN; an all-blank line gives none.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && !IsBlank(line[at])) {
            ++at;
        }
        if (at > start) {
            words.push_back(line.substr(start, at - start));
        }
    }
    return words;
}

// At most nine digits and no sign, so the value fits a 32-bit long before the range check: "300"
// gives 300, while "86401" (over a day), "-5" and "1e3" give nothing.
std::optional<long> Seconds(std::string_view word) {
    if (word.empty() || word.size() > 9 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    long value = 0;
    for (const char c : word) {
        value = value * 10 + (c - '0');
    }
    return value <= kMaxLoginDelay ? std::optional<long>(value) : std::nullopt;
}

}  // namespace

// The argument is upper-cased before the search and stored names are already upper case, so
// "plain" finds PLAIN.
bool Pop3Capabilities::HasSasl(std::string_view mechanism) const {
    return std::find(saslMechanisms.begin(), saslMechanisms.end(), Upper(mechanism)) !=
           saslMechanisms.end();
}

Pop3Capabilities ParseCapaReply(std::string_view content) {
    Pop3Capabilities capabilities;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) {
            end = content.size();
        }
        std::string_view line = content.substr(start, end - start);
        // Moved past the newline before the CR is stripped; with no final newline, end is
        // content.size() and the loop ends after this line.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const auto words = Words(line);
        if (words.empty()) {
            continue;
        }
        const std::string keyword = Upper(words[0]);
        if (keyword == "STLS") {
            capabilities.stls = true;
        } else if (keyword == "USER") {
            capabilities.user = true;
        } else if (keyword == "UIDL") {
            capabilities.uidl = true;
        } else if (keyword == "TOP") {
            capabilities.top = true;
        } else if (keyword == "PIPELINING") {
            capabilities.pipelining = true;
        } else if (keyword == "LOGIN-DELAY" && words.size() >= 2) {
            if (const auto seconds = Seconds(words[1])) {
                capabilities.loginDelay = seconds;
            }
        } else if (keyword == "SASL") {
            for (std::size_t i = 1; i < words.size(); ++i) {
                std::string name = Upper(words[i]);
                // Repeated names, within one SASL line or across several, are added once, in
                // first-seen order.
                if (!capabilities.HasSasl(name)) {
                    capabilities.saslMechanisms.push_back(std::move(name));
                }
            }
        }
    }
    return capabilities;
}

}  // namespace mail
