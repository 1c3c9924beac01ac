#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jtext/jconvert.h"
#include "mail/MailError.h"
#include "mail/TokenRefused.h"

namespace mail::test {

// How a sign-in with a token ended.
enum class Outcome { SignedIn, Failed, TokenRefused };

struct OAuthResult {
    Outcome outcome = Outcome::SignedIn;
    std::string what;
    std::string serverReply;
};

// Runs `signIn` and sorts what it threw.
template <typename SignIn>
OAuthResult RunSignIn(SignIn signIn) {
    OAuthResult result;
    try {
        signIn();
    } catch (const TokenRefused& e) {
        result = {Outcome::TokenRefused, e.what(), e.serverReply()};
    } catch (const MailError& e) {
        result = {Outcome::Failed, e.what(), e.serverReply()};
    }
    return result;
}

// The XOAUTH2 answer of RFC-less fame, as it goes on the wire.
inline std::string XOAuth2Answer(const std::string& user, const std::string& token) {
    return jtext::Base64Encode("user=" + user + "\x01" + "auth=Bearer " + token + "\x01\x01");
}

// Neither the token nor the base64 answer built from it is in `texts`.
inline void ExpectNoToken(const std::vector<std::string>& texts, const std::string& user,
                          const std::string& token) {
    for (const auto& text : texts) {
        EXPECT_EQ(text.find(token), std::string::npos) << text;
        EXPECT_EQ(text.find(XOAuth2Answer(user, token)), std::string::npos) << text;
    }
}

}  // namespace mail::test
