#pragma once

#include <string>
#include <utility>

#include "mail/MailError.h"

namespace mail {

// The server refused the OAuth2 access token (expired, revoked, made out to
// another account or scope). Unlike any other MailError it means the caller
// needs a new token: renewing it or asking the user to sign in again helps,
// trying the same token again does not. what() names the command and gives
// the server's words, never the token.
class TokenRefused : public MailError {
public:
    using MailError::MailError;
};

}  // namespace mail
