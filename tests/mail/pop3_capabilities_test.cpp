// The CAPA reply reader (RFC 2449): what a server lists, in every spelling a
// server may use, and what it must ignore.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mail/Pop3Capabilities.h"

namespace mail {
namespace {

// Each case gives the expected value of every Pop3Capabilities field. loginDelay stays empty
// unless a readable LOGIN-DELAY value is listed.
struct CapaCase {
    const char* name;
    std::string content;  // between "+OK" and "."
    bool stls;
    std::vector<std::string> sasl;
    bool user;
    bool uidl;
    bool top;
    bool pipelining;
    std::optional<long> loginDelay;
};

class CapaReply : public ::testing::TestWithParam<CapaCase> {};

// Besides comparing the fields, this checks that HasSasl finds each expected mechanism.
TEST_P(CapaReply, GivesTheListedCapabilities) {
    const CapaCase& c = GetParam();
    const Pop3Capabilities capabilities = ParseCapaReply(c.content);
    EXPECT_EQ(capabilities.stls, c.stls);
    EXPECT_EQ(capabilities.saslMechanisms, c.sasl);
    EXPECT_EQ(capabilities.user, c.user);
    EXPECT_EQ(capabilities.uidl, c.uidl);
    EXPECT_EQ(capabilities.top, c.top);
    EXPECT_EQ(capabilities.pipelining, c.pipelining);
    EXPECT_EQ(capabilities.loginDelay, c.loginDelay);
    for (const auto& mechanism : c.sasl) {
        EXPECT_TRUE(capabilities.HasSasl(mechanism)) << mechanism;
    }
}

// Unknown keywords such as RESP-CODES, EXPIRE or CAPA are ignored. Keywords are case-blind and
// accept bare LF and extra blanks or tabs. Mechanisms come out uppercased, once each, in
// first-seen order: two SASL lines give LOGIN, PLAIN, XOAUTH2. The last readable LOGIN-DELAY wins
// and may carry a trailing USER. An empty, negative, exponent, overflowing or over-86400 value is
// ignored. The NUL case needs its length of 18 given explicitly, and its final UIDL without a line
// end still counts.
INSTANTIATE_TEST_SUITE_P(
    Pop3, CapaReply,
    ::testing::Values(
        CapaCase{"Empty", "", false, {}, false, false, false, false, std::nullopt},
        // The example of RFC 2449, section 6.
        CapaCase{"Rfc2449Example",
                 "TOP\r\nUSER\r\nSASL CRAM-MD5 KERBEROS_V4\r\nRESP-CODES\r\nLOGIN-DELAY 900\r\n"
                 "PIPELINING\r\nEXPIRE 60\r\nUIDL\r\nIMPLEMENTATION Shlemazle-Plotz-v302\r\n",
                 false,
                 {"CRAM-MD5", "KERBEROS_V4"},
                 true,
                 true,
                 true,
                 true,
                 900},
        // What Dovecot lists on a plain port.
        CapaCase{"Dovecot",
                 "CAPA\r\nTOP\r\nUIDL\r\nRESP-CODES\r\nPIPELINING\r\nAUTH-RESP-CODE\r\nSTLS\r\n"
                 "USER\r\nSASL PLAIN LOGIN\r\n",
                 true,
                 {"PLAIN", "LOGIN"},
                 true,
                 true,
                 true,
                 true,
                 std::nullopt},
        CapaCase{"LowerCaseBareLfAndBlanks",
                 "stls\n  sasl\tplain  Login \nuser\ntop\n",
                 true,
                 {"PLAIN", "LOGIN"},
                 true,
                 false,
                 true,
                 false,
                 std::nullopt},
        CapaCase{"MechanismsOnceInTheServersOrder",
                 "SASL LOGIN plain\r\nSASL PLAIN XOAUTH2\r\n",
                 false,
                 {"LOGIN", "PLAIN", "XOAUTH2"},
                 false,
                 false,
                 false,
                 false,
                 std::nullopt},
        CapaCase{"SaslWithoutMechanisms",
                 "SASL\r\n",
                 false,
                 {},
                 false,
                 false,
                 false,
                 false,
                 std::nullopt},
        // A keyword is a whole word: neither a prefix nor a longer word counts.
        CapaCase{"KeywordsAreWholeWords",
                 "STLSX\r\nXSTLS\r\nUSERS\r\nTOPS\r\nSASL-IR PLAIN\r\nX-UIDL\r\n",
                 false,
                 {},
                 false,
                 false,
                 false,
                 false,
                 std::nullopt},
        CapaCase{"LoginDelayPerUser",
                 "LOGIN-DELAY 0 USER\r\n",
                 false,
                 {},
                 false,
                 false,
                 false,
                 false,
                 0},
        CapaCase{"LoginDelayUnreadable",
                 "LOGIN-DELAY\r\nLOGIN-DELAY -5\r\nLOGIN-DELAY 1e3\r\nLOGIN-DELAY "
                 "99999999999999999999\r\nLOGIN-DELAY 86401\r\n",
                 false,
                 {},
                 false,
                 false,
                 false,
                 false,
                 std::nullopt},
        CapaCase{"LoginDelayLastReadableWins",
                 "LOGIN-DELAY 60\r\nLOGIN-DELAY 86400\r\n",
                 false,
                 {},
                 false,
                 false,
                 false,
                 false,
                 86400},
        CapaCase{"ControlBytesAndNulAreNoKeywords",
                 std::string("ST\0LS\r\n\x01USER\r\nUIDL", 18),
                 false,
                 {},
                 false,
                 true,
                 false,
                 false,
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// HasSasl matches mechanism names without regard to case, and an empty name matches nothing.
TEST(CapaReply, HasSaslIgnoresCase) {
    const Pop3Capabilities capabilities = ParseCapaReply("SASL Plain\r\n");
    EXPECT_TRUE(capabilities.HasSasl("plain"));
    EXPECT_TRUE(capabilities.HasSasl("PLAIN"));
    EXPECT_FALSE(capabilities.HasSasl("LOGIN"));
    EXPECT_FALSE(capabilities.HasSasl(""));
}

}  // namespace
}  // namespace mail
