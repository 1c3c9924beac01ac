#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "jtext/charset.h"

namespace mail::test {

inline std::string ReadDataFile(const std::string& relative) {
    std::ifstream in(std::string(VESTREL_TEST_DATA) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// UTF-8 text of a test to the Shift_JIS (CP932) the mail layer delivers.
inline std::string Sjis(const std::string& utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "CP932", jtext::kGetaMark);
}

// A loopback port nobody listens on (it was free a moment ago).
inline int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace mail::test
