// The first messages of the OAuth2 mechanisms, byte for byte, and the
// reading of a server's error challenge.
#include "mail/OAuthSasl.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "jtext/jconvert.h"

namespace mail {
namespace {

// OAuthLogin is brace-built in the order user name, token, host, port, as the expected strings
// below show.
struct ResponseCase {
    const char* name;
    OAuthMechanism mechanism;
    OAuthLogin login;
    std::string expected;
};

void PrintTo(const ResponseCase& c, std::ostream* out) {
    *out << c.name;
}

class InitialResponse : public ::testing::TestWithParam<ResponseCase> {};

// Compares whole byte strings, so any missing or extra \x01 separator fails the case.
TEST_P(InitialResponse, IsTheMechanismsFormat) {
    EXPECT_EQ(OAuthInitialResponse(GetParam().mechanism, GetParam().login), GetParam().expected);
}

// Each field ends with \x01, and two end the message. XOAUTH2 carries no host or port. OAUTHBEARER
// starts with the header "n,a=<user>," and escapes the name, so "a,b=c" becomes "a=2Cb=3Dc". An
// empty host with port 0 leaves out both the host and port fields.
INSTANTIATE_TEST_SUITE_P(
    Mechanisms, InitialResponse,
    ::testing::Values(ResponseCase{"XOAuth2UserAndBearer",
                                   OAuthMechanism::XOAuth2,
                                   {"joe@example.jp", "ya29.a0-Tok_en", "pop.example.jp", 995},
                                   std::string("user=joe@example.jp\x01"
                                               "auth=Bearer ya29.a0-Tok_en\x01\x01")},
                      ResponseCase{"OAuthBearerWithHostAndPort",
                                   OAuthMechanism::OAuthBearer,
                                   {"joe@example.jp", "ya29.a0-Tok_en", "pop.example.jp", 995},
                                   std::string("n,a=joe@example.jp,\x01"
                                               "host=pop.example.jp\x01"
                                               "port=995\x01"
                                               "auth=Bearer ya29.a0-Tok_en\x01\x01")},
                      ResponseCase{"OAuthBearerEscapesCommaAndEqualsInTheName",
                                   OAuthMechanism::OAuthBearer,
                                   {"a,b=c", "t", "h", 25},
                                   std::string("n,a=a=2Cb=3Dc,\x01"
                                               "host=h\x01"
                                               "port=25\x01"
                                               "auth=Bearer t\x01\x01")},
                      ResponseCase{"OAuthBearerLeavesOutAnUnknownPeer",
                                   OAuthMechanism::OAuthBearer,
                                   {"joe", "t", "", 0},
                                   std::string("n,a=joe,\x01"
                                               "auth=Bearer t\x01\x01")}),
    [](const auto& info) { return std::string(info.param.name); });

// OAUTHBEARER wins whenever it is listed. Otherwise XOAUTH2 is chosen, even for an empty list.
// ListsOAuthMechanism is true only when one of the two is offered.
TEST(OAuthMechanismChoice, OAuthBearerWhereListedElseXOAuth2) {
    EXPECT_EQ(ChooseOAuthMechanism({"PLAIN", "XOAUTH2", "OAUTHBEARER"}),
              OAuthMechanism::OAuthBearer);
    EXPECT_EQ(ChooseOAuthMechanism({"PLAIN", "XOAUTH2"}), OAuthMechanism::XOAuth2);
    EXPECT_EQ(ChooseOAuthMechanism({}), OAuthMechanism::XOAuth2);
    EXPECT_FALSE(ListsOAuthMechanism({"PLAIN", "LOGIN"}));
    EXPECT_TRUE(ListsOAuthMechanism({"OAUTHBEARER"}));
}

// The base64 challenge is decoded and shown only when the result is readable text. Input that is
// not base64, or that decodes to control bytes such as 0x01 0x02, gives an empty string.
TEST(OAuthChallenge, ReadableJsonIsShownAnythingElseIsNot) {
    const std::string json = R"({"status":"invalid_token","scope":"mail"})";
    EXPECT_EQ(DecodeOAuthChallenge(jtext::Base64Encode(json)), json);
    EXPECT_EQ(DecodeOAuthChallenge("not base64!"), "");
    EXPECT_EQ(DecodeOAuthChallenge(jtext::Base64Encode(std::string("\x01\x02", 2))), "");
}

// The token must be non-empty, with no blank or control byte, and must not start with "=".
// Letters, digits, "-._~+/" and trailing "=" pass. A user name holding a CR is refused.
TEST(OAuthLoginCheck, OnlyBearerTokensAndNamesWithoutControls) {
    EXPECT_TRUE(IsUsableOAuthLogin({"joe", "eyJ0eXAi.eyJhdWQi.c2ln-_~+/==", "", 0}));
    EXPECT_FALSE(IsUsableOAuthLogin({"joe", "", "", 0}));
    EXPECT_FALSE(IsUsableOAuthLogin({"joe", "two words", "", 0}));
    EXPECT_FALSE(IsUsableOAuthLogin({"joe", std::string("tok\x01", 4), "", 0}));
    EXPECT_FALSE(IsUsableOAuthLogin({"joe", "=abc", "", 0}));
    EXPECT_FALSE(IsUsableOAuthLogin({"jo\re", "abc", "", 0}));
}

}  // namespace
}  // namespace mail
