#pragma once

#include <string>
#include <string_view>

#include "jtext/charset.h"
#include "jtext/jconvert.h"

// Building incoming messages for the end-to-end tests. Texts are given in
// UTF-8 and put into the charset each case needs.

inline std::string Jis(std::string_view utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "ISO-2022-JP", "?");
}

// One RFC 2047 B word of `utf8` in `charset`.
inline std::string EncodedWord(std::string_view utf8, const std::string& charset = "ISO-2022-JP") {
    const std::string bytes =
        charset == "UTF-8" ? std::string(utf8) : jtext::ConvertCharset(utf8, "UTF-8", charset, "?");
    return "=?" + charset + "?B?" + jtext::Base64Encode(bytes) + "?=";
}

// Base64 in lines of 76 characters, each ended by CR LF.
inline std::string Base64Body(std::string_view bytes) {
    const std::string flat = jtext::Base64Encode(bytes);
    std::string out;
    for (std::size_t pos = 0; pos < flat.size(); pos += 76) {
        out.append(flat, pos, 76).append("\r\n");
    }
    return out;
}

// A whole message. `headers` are extra header lines, each ended by CR LF.
// The default date is 5 March 2026, 09:15:00 in Japan, the tests' time zone.
struct RawMail {
    std::string subject = "Subject: plain subject\r\n";
    std::string from = "From: sender@example.jp\r\n";
    std::string date = "Date: Thu, 5 Mar 2026 09:15:00 +0900\r\n";
    std::string headers;
    std::string body = "body\r\n";

    [[nodiscard]] std::string Text() const {
        return from + "To: watch@example.jp\r\n" + subject + date + headers + "\r\n" + body;
    }
};

inline constexpr std::string_view kStamp = "20260305091500";
