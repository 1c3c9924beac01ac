/*
 * Sends one HTTP/1.1 request over a fresh loopback TCP connection and turns the answer into an
 * HttpReply, with small helpers for form bodies, query strings and flat JSON. HttpGet splits a
 * loopback URL into port and target and calls HttpRequest. HttpRequest builds the request text,
 * connects a Socket, sends it all and reads until the server closes, which the "Connection: close"
 * header asks for. ParseReply then takes the status, the Location header and the body. FormEncode
 * produces the bodies that HttpRequest sends, and QueryField reads such text back with
 * PercentDecode.
 */
#include "tests/servers/HttpRequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace mailtest {
namespace {

// Applies to each wait for a chunk, not to the whole exchange, so a server that keeps sending
// slowly can take longer in total.
constexpr int kTimeoutMs = 10'000;

// A socket closed when it goes out of scope.
class Socket {
public:
    explicit Socket(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port is cut to 16 bits; HttpGet keeps its ports within 1..65535 before calling here.
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("HTTP: cannot connect to 127.0.0.1:" + std::to_string(port));
        }
    }
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    void SendAll(std::string_view data) const {
        while (!data.empty()) {
            // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
            // SIGPIPE in the test process; the loop covers partial writes.
            const auto sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                throw std::runtime_error("HTTP: the server closed the connection early");
            }
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    // Everything up to the server's close.
    [[nodiscard]] std::string ReceiveAll() const {
        std::string data;
        char chunk[4096];
        for (;;) {
            pollfd pfd{fd_, POLLIN, 0};
            // Zero means the wait timed out and a negative value means poll failed; both end the
            // exchange.
            if (::poll(&pfd, 1, kTimeoutMs) <= 0) {
                throw std::runtime_error("HTTP: no answer within 10 s");
            }
            const auto got = ::recv(fd_, chunk, sizeof chunk, 0);
            // Zero is the server's orderly close; a receive error is treated the same way, and
            // ParseReply then judges whatever arrived.
            if (got <= 0) {
                return data;
            }
            data.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    int fd_;
};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The cast to unsigned char keeps bytes above 127 out of tolower's undefined negative
        // range.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

HttpReply ParseReply(const std::string& raw) {
    const auto headEnd = raw.find("\r\n\r\n");
    // The status code sits at bytes 9..11: "HTTP/1.1 302 Found" gives "302", which is why 12 bytes
    // are required.
    if (!raw.starts_with("HTTP/1.") || raw.size() < 12 || headEnd == std::string::npos) {
        throw std::runtime_error("HTTP: not an HTTP answer: " + raw.substr(0, 80));
    }
    HttpReply reply;
    reply.status = std::stoi(raw.substr(9, 3));
    reply.body = raw.substr(headEnd + 4);
    // Header lines start after the status line; the CR LF that opens the blank line at headEnd
    // ends the last header, so the search inside the loop always succeeds. A repeated Location
    // header leaves the last one.
    std::size_t at = raw.find("\r\n") + 2;
    while (at < headEnd) {
        const auto end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        at = end + 2;
        const auto colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == "location") {
            reply.location = line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return reply;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Undoes form encoding: "a%2Fb+c" becomes "a/b c". A '%' without two hex digits after it is copied
// as is.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

HttpReply HttpRequest(int port, std::string_view method, std::string_view target,
                      std::string_view form) {
    std::string request = std::string(method) + " " + std::string(target) +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n";
    // An empty POST still gets "Content-Length: 0".
    if (!form.empty() || method == "POST") {
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(form.size()) + "\r\n";
    }
    request += "\r\n";
    request += form;
    const Socket socket(port);
    socket.SendAll(request);
    return ParseReply(socket.ReceiveAll());
}

HttpReply HttpGet(const std::string& url) {
    static const std::string kPrefix = "http://127.0.0.1:";
    const auto slash = url.find('/', kPrefix.size());
    int port = 0;
    try {
        port = url.starts_with(kPrefix) ? std::stoi(url.substr(kPrefix.size())) : 0;
    } catch (const std::logic_error&) {
        port = 0;
    }
    if (port <= 0 || port > 65535) {
        throw std::runtime_error("HTTP: not a URL of 127.0.0.1 with a port: " + url);
    }
    return HttpRequest(port, "GET", slash == std::string::npos ? "/" : url.substr(slash));
}

// Names are copied unencoded and values percent-encoded in upper-case hex, so a space becomes
// "%20", not '+'. Fields are joined by '&' in the given order.
std::string FormEncode(const FormFields& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : fields) {
        out += out.empty() ? "" : "&";
        out += name + "=";
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += c;
            } else {
                out += '%';
                out += kHex[byte >> 4];
                out += kHex[byte & 0x0f];
            }
        }
    }
    return out;
}

// Names are compared before decoding and the first match wins; a name with no '=' gives an empty
// value.
std::string QueryField(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            return eq == std::string_view::npos ? std::string()
                                                : PercentDecode(pair.substr(eq + 1));
        }
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return {};
}

// Takes the first occurrence of the quoted name anywhere in the text, skips spaces and colons
// after it, and ends an unquoted value at ',', '}' or a space, so "expires_in": 3600} gives
// "3600". A backslash makes the next character literal, so \n gives 'n'.
std::string JsonField(std::string_view json, std::string_view name) {
    const std::string key = "\"" + std::string(name) + "\"";
    auto at = json.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    at = json.find_first_not_of(" :", at + key.size());
    if (at == std::string_view::npos) {
        return {};
    }
    std::string value;
    if (json[at] != '"') {
        const auto end = json.find_first_of(",} ", at);
        return std::string(json.substr(at, end - at));
    }
    for (++at; at < json.size() && json[at] != '"'; ++at) {
        if (json[at] == '\\' && at + 1 < json.size()) {
            ++at;
        }
        value += json[at];
    }
    return value;
}

}  // namespace mailtest
