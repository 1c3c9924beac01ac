/*
 * Turns the lines of an EHLO reply into an SmtpCapabilities value and picks an AUTH mechanism from
 * it. ParseEhloReply skips the first line and the four-character code prefix of each other line,
 * splits the rest into words at spaces and tabs, and acts on the upper-cased first word. AUTH
 * words go through AddMechanism, which upper-cases them and drops repeats. ChooseAuthMechanism
 * matches MechanismName against that list, so it relies on the names being stored in upper case.
 */
#include "mail/SmtpCapabilities.h"

#include <algorithm>
#include <limits>

namespace mail {
namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Upper);
    return out;
}

// Runs of spaces and tabs at the start, end or middle give no empty words, so "  a\tb " gives
// {"a", "b"}. The views point into `text`, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

// Keeps the server's order and the first of any repeats, compared after upper-casing, so "login
// LOGIN" stores one "LOGIN".
void AddMechanism(SmtpCapabilities& capabilities, std::string_view word) {
    std::string name = ToUpper(word);
    if (std::find(capabilities.authMechanisms.begin(), capabilities.authMechanisms.end(), name) ==
        capabilities.authMechanisms.end()) {
        capabilities.authMechanisms.push_back(std::move(name));
    }
}

// A decimal number that fits, or 0.
std::uint64_t ReadNumber(std::string_view word) {
    std::uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return 0;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // value * 10 + digit fits only when value <= (max - digit) / 10, so the check comes before
        // the multiplication. An empty word also gives 0.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

SmtpCapabilities ParseEhloReply(const std::vector<std::string>& lines) {
    SmtpCapabilities capabilities;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        // substr(4) drops "250-" or "250 "; a line of exactly four characters yields no words and
        // is skipped below.
        if (line.size() < 4) {
            continue;
        }
        const auto words = Words(line.substr(4));
        if (words.empty()) {
            continue;
        }
        const std::string keyword = ToUpper(words.front());
        if (keyword == "AUTH" || keyword.starts_with("AUTH=")) {
            // For "AUTH=LOGIN PLAIN" the first word adds "LOGIN" and the loop adds "PLAIN"; a bare
            // "AUTH" is four characters long and adds nothing from itself.
            if (keyword.size() > 5) {
                AddMechanism(capabilities, words.front().substr(5));
            }
            for (std::size_t w = 1; w < words.size(); ++w) {
                AddMechanism(capabilities, words[w]);
            }
        } else if (keyword == "STARTTLS") {
            capabilities.startTls = true;
        } else if (keyword == "SIZE") {
            capabilities.size = true;
            if (words.size() > 1) {
                // A later SIZE line overwrites both the flag and the limit.
                capabilities.sizeLimit = ReadNumber(words[1]);
            }
        }
    }
    return capabilities;
}

std::string_view MechanismName(SmtpAuthMechanism mechanism) {
    switch (mechanism) {
        case SmtpAuthMechanism::CramMd5:
            return "CRAM-MD5";
        case SmtpAuthMechanism::Plain:
            return "PLAIN";
        case SmtpAuthMechanism::Login:
            return "LOGIN";
    }
    return "";
}

std::optional<SmtpAuthMechanism> ChooseAuthMechanism(const SmtpCapabilities& capabilities,
                                                     bool secured) {
    const auto plainFirst = {SmtpAuthMechanism::Plain, SmtpAuthMechanism::CramMd5,
                             SmtpAuthMechanism::Login};
    const auto cramFirst = {SmtpAuthMechanism::CramMd5, SmtpAuthMechanism::Plain,
                            SmtpAuthMechanism::Login};
    // The first listed candidate in the chosen order wins, whatever order the server gave.
    for (const auto mechanism : secured ? plainFirst : cramFirst) {
        if (std::find(capabilities.authMechanisms.begin(), capabilities.authMechanisms.end(),
                      MechanismName(mechanism)) != capabilities.authMechanisms.end()) {
            return mechanism;
        }
    }
    return std::nullopt;
}

}  // namespace mail
