#pragma once

#include <string>
#include <string_view>

// The account keys under which SecretStore keeps each kind of secret: the
// kind, then the user and where the secret is used. Readers and writers build
// them here so that they always agree.
namespace keyring {

inline std::string AccountKey(std::string_view kind, std::string_view user,
                              std::string_view where) {
    std::string key{kind};
    key.append(":").append(user).append("@").append(where);
    return key;
}

// The POP3 password of `user` at `host`: "pop3:user@host".
inline std::string Pop3Account(std::string_view user, std::string_view host) {
    return AccountKey("pop3", user, host);
}

// The SMTP password of `user` at `host`: "smtp:user@host".
inline std::string SmtpAccount(std::string_view user, std::string_view host) {
    return AccountKey("smtp", user, host);
}

// The OAuth2 refresh token of `user` at `provider` (the preset's name or the
// token endpoint's host): "oauth:user@provider".
inline std::string OAuthAccount(std::string_view user, std::string_view provider) {
    return AccountKey("oauth", user, provider);
}

}  // namespace keyring
