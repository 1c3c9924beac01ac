/*
 * Two helpers for SMTP login: a check of whether a host name points at the local machine, and the
 * CRAM-MD5 answer to a server challenge.
 */
#include "mail/SmtpAuth.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

#include "mail/MailError.h"

namespace mail {

bool IsLoopbackHost(std::string_view host) {
    std::string name(host);
    // Lower-cases ASCII letters only, so "LocalHost" matches.
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (name == "localhost" || name == "localhost.") {
        return true;
    }
    // A bracketed literal such as "[::1]" is unwrapped before parsing.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) {
        // Any 127.x.x.x address, the whole IPv4 loopback block.
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
        // Matches ::1, or an IPv4-mapped address whose IPv4 part starts with 127, such as
        // ::ffff:127.0.0.1.
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

// Returns the user, a space and the HMAC-MD5 of the challenge keyed with the password, in
// lowercase hex: 32 digits for MD5's 16 bytes.
std::string CramMd5Response(std::string_view user, std::string_view password,
                            std::string_view challenge) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()),
             reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(),
             digest.data(), &length) == nullptr) {
        throw MailError("CRAM-MD5の応答を計算できません(MD5が使えません)");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(user);
    out += ' ';
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0f];
    }
    // The digest buffer is wiped once its bytes are in the hex text.
    OPENSSL_cleanse(digest.data(), digest.size());
    return out;
}

}  // namespace mail
