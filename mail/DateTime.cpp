/*
 * Parses RFC 5322 dates into instants and writes instants as Date header text. `Tokens` cuts the
 * text into fields; `Number`, `Month`, `ParseClock` and `ZoneOffset` each read one field;
 * `DaysFromCivil` turns the date into a day count, and the zone offset is subtracted to get UTC
 * seconds. Formatting and local conversion go through `localtime_r`.
 */
#include "mail/DateTime.h"

#include "mail/AsciiText.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

namespace mail {
namespace {

// Lower case, because `Month` lower-cases the token before comparing.
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
// Indexed by `tm_mon` and `tm_wday` when writing, so the order must match `std::tm`.
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's formula).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts years from March, so January and February belong to the year before and a leap day
    // falls last. For 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and
    // 4*146097+135080-719468 = 0.
    y -= m <= 2 ? 1 : 0;
    // Rounds the era down for negative years, where plain division would round toward zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Splits at blanks and commas; a comment in parentheses is dropped.
std::vector<std::string> Tokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    // Nesting depth of parentheses. Bytes inside a comment are dropped, and a '(' also ends the
    // token before it. A ')' outside any comment is kept as part of a token.
    int comment = 0;
    for (const char c : text) {
        if (c == '(') {
            ++comment;
        } else if (c == ')' && comment > 0) {
            --comment;
        } else if (comment == 0 && c != ' ' && c != '\t' && c != ',' && c != '\r' && c != '\n') {
            current += c;
            continue;
        }
        if (!current.empty()) {
            tokens.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) {
        tokens.push_back(std::move(current));
    }
    return tokens;
}

// The digit bounds keep the value well inside int, since callers allow at most 4 digits. An empty
// text fails unless `minDigits` is 0.
std::optional<int> Number(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
    if (text.size() < minDigits || text.size() > maxDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Only the first three letters are compared, so "March" reads as 3. A token shorter than 3 bytes
// never matches.
std::optional<int> Month(std::string_view text) {
    const std::string lower = AsciiLower(text.substr(0, 3));
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (text.size() >= 3 && lower == kMonths[i]) {
            return static_cast<int>(i) + 1;
        }
    }
    return std::nullopt;
}

// The zone's offset east of UTC in minutes.
std::optional<int> ZoneOffset(std::string_view zone) {
    // "+0900" gives 9*60+0 = 540. The hours are not checked against 23, but the minutes must be 59
    // or less.
    if ((zone.size() == 5) && (zone[0] == '+' || zone[0] == '-')) {
        const auto hh = Number(zone.substr(1, 2), 2, 2);
        const auto mm = Number(zone.substr(3, 2), 2, 2);
        if (!hh || !mm || *mm > 59) {
            return std::nullopt;
        }
        const int minutes = *hh * 60 + *mm;
        return zone[0] == '-' ? -minutes : minutes;
    }
    const std::string name = AsciiLower(zone);
    struct Named {
        std::string_view name;
        int hours;
    };
    constexpr std::array<Named, 12> kNamed = {{{"ut", 0},
                                               {"utc", 0},
                                               {"gmt", 0},
                                               {"z", 0},
                                               {"est", -5},
                                               {"edt", -4},
                                               {"cst", -6},
                                               {"cdt", -5},
                                               {"mst", -7},
                                               {"mdt", -6},
                                               {"pst", -8},
                                               {"pdt", -7}}};
    for (const auto& named : kNamed) {
        if (name == named.name) {
            return named.hours * 60;
        }
    }
    if (name == "jst") {
        return 9 * 60;
    }
    // Military zones: RFC 5322 says to read them as -0000 (no information).
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
        return 0;
    }
    return std::nullopt;
}

struct ClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Accepts "H:MM" or "HH:MM:SS". "9:15" gives 09:15:00, because missing seconds count as 0.
std::optional<ClockTime> ParseClock(std::string_view text) {
    const auto c1 = text.find(':');
    if (c1 == std::string_view::npos) {
        return std::nullopt;
    }
    const auto c2 = text.find(':', c1 + 1);
    const auto h = Number(text.substr(0, c1), 1, 2);
    const auto m =
        Number(text.substr(c1 + 1, c2 == std::string_view::npos ? c2 : c2 - c1 - 1), 2, 2);
    const auto s =
        c2 == std::string_view::npos ? std::optional<int>(0) : Number(text.substr(c2 + 1), 2, 2);
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60) {
        return std::nullopt;
    }
    // A leap second of 60 is read as 59, so the instant stays within the same minute.
    return ClockTime{*h, *m, *s == 60 ? 59 : *s};
}

}  // namespace

std::optional<std::time_t> ParseRfc5322Date(std::string_view text) {
    auto tokens = Tokens(text);
    std::size_t i = 0;
    // Any first token that starts with a letter is skipped as the day name, without checking its
    // spelling.
    if (i < tokens.size() && !tokens[i].empty() &&
        std::isalpha(static_cast<unsigned char>(tokens[i][0]))) {
        ++i;  // day name
    }
    // The date needs four more fields: day, month, year and time.
    if (tokens.size() < i + 4) {
        return std::nullopt;
    }
    const auto day = Number(tokens[i], 1, 2);
    const auto month = Month(tokens[i + 1]);
    auto year = Number(tokens[i + 2], 2, 4);
    const auto clock = ParseClock(tokens[i + 3]);
    if (!day || !month || !year || !clock || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    // Two-digit years pivot at 50: "24" becomes 2024 and "99" becomes 1999. Three digits count
    // from 1900, so "124" becomes 2024.
    if (tokens[i + 2].size() == 2) {
        *year += *year < 50 ? 2000 : 1900;
    } else if (tokens[i + 2].size() == 3) {
        *year += 1900;
    }
    int offset = 0;  // a missing or unknown zone is read as UTC (-0000)
    if (tokens.size() > i + 4) {
        offset = ZoneOffset(tokens[i + 4]).value_or(0);
    }
    const long long days =
        DaysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    // The offset is east of UTC, so it is subtracted. For 09:15 +0900, 540*60 s is taken off,
    // which gives 00:15 UTC.
    const long long seconds =
        days * 86400 + clock->hour * 3600 + clock->minute * 60 + clock->second - offset * 60LL;
    return static_cast<std::time_t>(seconds);
}

LocalDateTime ToLocalDateTime(std::time_t instant) {
    std::tm tm{};
    // If the local conversion fails, a default-constructed LocalDateTime is returned.
    if (localtime_r(&instant, &tm) == nullptr) {
        return {};
    }
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string FormatRfc5322Date(std::time_t instant) {
    std::tm tm{};
    localtime_r(&instant, &tm);
    // `tm_gmtoff` is in seconds east of UTC. For example, 32400 gives 540 minutes, written
    // "+0900", and -19800 gives -330, written "-0530".
    const long offset = tm.tm_gmtoff / 60;
    const long absOffset = offset < 0 ? -offset : offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDayNames[static_cast<std::size_t>(tm.tm_wday)].data(), tm.tm_mday,
                  kMonthNames[static_cast<std::size_t>(tm.tm_mon)].data(), tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', absOffset / 60,
                  absOffset % 60);
    return buffer;
}

}  // namespace mail
