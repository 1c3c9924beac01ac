#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mailtest {

// What an HTTP server answered.
struct HttpReply {
    int status = 0;
    std::string location;  // the Location header, empty when none
    std::string body;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// One HTTP/1.1 request to 127.0.0.1:port with "Connection: close"; a
// non-empty `form` goes as an application/x-www-form-urlencoded body. Waits
// at most 10 s. Throws std::runtime_error when the server cannot be reached
// or its answer is no HTTP.
[[nodiscard]] HttpReply HttpRequest(int port, std::string_view method, std::string_view target,
                                    std::string_view form = {});

// A GET of "http://127.0.0.1:P/path?query" (what a browser does with a
// loopback redirect). Throws std::runtime_error for any other URL.
[[nodiscard]] HttpReply HttpGet(const std::string& url);

// "a=1&b=x%20y": every byte outside [A-Za-z0-9-._~] percent-encoded.
[[nodiscard]] std::string FormEncode(const FormFields& fields);

// The value of `name` in a query ("a=1&b=2"), percent-decoding and '+'
// undone; empty when missing.
[[nodiscard]] std::string QueryField(std::string_view query, std::string_view name);

// The value of "name" in a flat JSON object of strings, numbers and
// booleans, as its text (a string without its quotes, escapes undone only
// for \" and \\); empty when missing. Enough for the answers of
// oauth_server.py, not for JSON at large.
[[nodiscard]] std::string JsonField(std::string_view json, std::string_view name);

}  // namespace mailtest
