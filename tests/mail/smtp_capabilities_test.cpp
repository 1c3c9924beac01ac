// The EHLO reply reader, the choice of mechanism, the loopback test that
// guards a password on a plain connection, and the CRAM-MD5 answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mail/SmtpAuth.h"
#include "mail/SmtpCapabilities.h"

namespace mail {
namespace {

// Table-driven checks of four SMTP helpers. ParseEhloReply turns EHLO reply lines into
// SmtpCapabilities, ChooseAuthMechanism ranks the listed mechanisms by whether the connection is
// secured, IsLoopbackHost decides which host strings mean this machine, and CramMd5Response builds
// the CRAM-MD5 answer. Each suite is a parameter struct with a one-line test body, so a new
// behaviour is a new row in its INSTANTIATE_TEST_SUITE_P list. Where a struct has a name field,
// the last macro argument makes it the test name, so names must be unique and hold only letters,
// digits and underscores.
struct EhloCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> mechanisms;
    bool startTls;
    bool size;
    std::uint64_t sizeLimit;
};

class EhloReply : public ::testing::TestWithParam<EhloCase> {};

TEST_P(EhloReply, GivesTheListedCapabilities) {
    // The parser is handed the raw lines with their 250- or 250 prefixes still on, so every row
    // writes its lines as the server sends them.
    const auto capabilities = ParseEhloReply(GetParam().lines);
    EXPECT_EQ(capabilities.authMechanisms, GetParam().mechanisms);
    EXPECT_EQ(capabilities.startTls, GetParam().startTls);
    EXPECT_EQ(capabilities.size, GetParam().size);
    EXPECT_EQ(capabilities.sizeLimit, GetParam().sizeLimit);
}

// The rows pin these rules. The first line only names the server, so AUTH and STARTTLS there are
// ignored. Keywords and mechanisms match in any case, and mechanisms come back upper-cased.
// AUTH=LOGIN reads like AUTH LOGIN, and a repeated mechanism is kept once, in first-seen order. A
// keyword must be the whole word, so AUTHX or XSIZE count for nothing. SIZE sets size even when
// its number is absent, malformed or past 18446744073709551615, and the limit then stays 0.
INSTANTIATE_TEST_SUITE_P(
    Smtp, EhloReply,
    ::testing::Values(
        EhloCase{"OneLine", {"250 mail.example.jp"}, {}, false, false, 0},
        EhloCase{"Empty", {}, {}, false, false, 0},
        EhloCase{"Typical",
                 {"250-mail.example.jp at your service", "250-PIPELINING", "250-SIZE 35882577",
                  "250-STARTTLS", "250-AUTH LOGIN PLAIN XOAUTH2", "250 8BITMIME"},
                 {"LOGIN", "PLAIN", "XOAUTH2"},
                 true,
                 true,
                 35882577},
        EhloCase{"LowerCaseKeywordsAndMechanisms",
                 {"250-mx", "250-auth cram-md5 Plain", "250-starttls", "250 size"},
                 {"CRAM-MD5", "PLAIN"},
                 true,
                 true,
                 0},
        EhloCase{"OldEqualsFormAndRepeatsOnce",
                 {"250-mx", "250-AUTH=LOGIN PLAIN", "250 AUTH LOGIN CRAM-MD5"},
                 {"LOGIN", "PLAIN", "CRAM-MD5"},
                 false,
                 false,
                 0},
        EhloCase{"TabsAndExtraSpaces",
                 {"250-mx", "250-AUTH   PLAIN\tLOGIN  ", "250 SIZE\t2048"},
                 {"PLAIN", "LOGIN"},
                 false,
                 true,
                 2048},
        EhloCase{
            "FirstLineNamesTheServerOnly", {"250-AUTH PLAIN", "250 STARTTLS"}, {}, true, false, 0},
        EhloCase{"LookalikeKeywords",
                 {"250-mx", "250-AUTHX PLAIN", "250-STARTTLSX", "250-XSIZE 5", "250 X-AUTH LOGIN"},
                 {},
                 false,
                 false,
                 0},
        EhloCase{"AuthWithoutMechanisms", {"250-mx", "250-AUTH", "250 AUTH="}, {}, false, false, 0},
        EhloCase{"SizeNotANumber", {"250-mx", "250 SIZE 12abc"}, {}, false, true, 0},
        EhloCase{
            "SizeTooLarge", {"250-mx", "250 SIZE 99999999999999999999999"}, {}, false, true, 0},
        EhloCase{"LargestSize",
                 {"250-mx", "250 SIZE 18446744073709551615"},
                 {},
                 false,
                 true,
                 18446744073709551615ULL},
        EhloCase{"ShortLines", {"250-mx", "250", "25", "", "250-"}, {}, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// listed is the AUTH list as parsed; secured says whether the connection is encrypted; chosen is
// nullopt when nothing listed is a mechanism the client can use.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> listed;
    bool secured;
    std::optional<SmtpAuthMechanism> chosen;
};

class MechanismChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(MechanismChoice, TakesTheBestListed) {
    SmtpCapabilities capabilities;
    capabilities.authMechanisms = GetParam().listed;
    EXPECT_EQ(ChooseAuthMechanism(capabilities, GetParam().secured), GetParam().chosen);
}

// Ranking read from the rows: on a plain connection CRAM-MD5 beats PLAIN, and PLAIN beats LOGIN;
// on a secured one PLAIN beats CRAM-MD5, and CRAM-MD5 beats LOGIN. The server's listing order
// decides nothing in any row, and names such as GSSAPI or XOAUTH2 are skipped.
INSTANTIATE_TEST_SUITE_P(
    Smtp, MechanismChoice,
    ::testing::Values(
        ChoiceCase{"PlainConnectionCramFirst",
                   {"PLAIN", "LOGIN", "CRAM-MD5"},
                   false,
                   SmtpAuthMechanism::CramMd5},
        ChoiceCase{"SecuredConnectionPlainFirst",
                   {"LOGIN", "CRAM-MD5", "PLAIN"},
                   true,
                   SmtpAuthMechanism::Plain},
        ChoiceCase{"PlainBeforeLogin", {"LOGIN", "PLAIN"}, false, SmtpAuthMechanism::Plain},
        ChoiceCase{"SecuredPlainBeforeLogin", {"LOGIN", "PLAIN"}, true, SmtpAuthMechanism::Plain},
        ChoiceCase{
            "SecuredCramBeforeLogin", {"LOGIN", "CRAM-MD5"}, true, SmtpAuthMechanism::CramMd5},
        ChoiceCase{"LoginAlone", {"LOGIN"}, false, SmtpAuthMechanism::Login},
        ChoiceCase{"OthersIgnored",
                   {"GSSAPI", "XOAUTH2", "LOGIN", "DIGEST-MD5"},
                   true,
                   SmtpAuthMechanism::Login},
        ChoiceCase{"NoneWeSpeak", {"GSSAPI", "XOAUTH2", "DIGEST-MD5"}, false, std::nullopt},
        ChoiceCase{"NothingListed", {}, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// These are the exact tokens written after AUTH, in the same upper-case spelling ParseEhloReply
// returns.
TEST(MechanismName, NamesEveryMechanismAsAuthWantsIt) {
    EXPECT_EQ(MechanismName(SmtpAuthMechanism::CramMd5), "CRAM-MD5");
    EXPECT_EQ(MechanismName(SmtpAuthMechanism::Plain), "PLAIN");
    EXPECT_EQ(MechanismName(SmtpAuthMechanism::Login), "LOGIN");
}

struct HostCase {
    const char* host;
    bool loopback;
};

class LoopbackHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(LoopbackHost, OnlyThisMachine) {
    // HostCase has no name, so these tests are named by index; streaming the host makes a failure
    // say which string it was.
    EXPECT_EQ(IsLoopbackHost(GetParam().host), GetParam().loopback) << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(
    Smtp, LoopbackHost,
    ::testing::Values(HostCase{"localhost", true}, HostCase{"LocalHost", true},
                      HostCase{"localhost.", true}, HostCase{"127.0.0.1", true},
                      HostCase{"127.255.3.4", true}, HostCase{"::1", true}, HostCase{"[::1]", true},
                      HostCase{"::ffff:127.0.0.1", true}, HostCase{"0:0:0:0:0:0:0:1", true},
                      HostCase{"128.0.0.1", false}, HostCase{"10.0.0.1", false},
                      HostCase{"126.255.255.255", false}, HostCase{"mail.example.jp", false},
                      HostCase{"localhost.example.jp", false},
                      HostCase{"127.0.0.1.example.jp", false}, HostCase{"", false},
                      HostCase{"127.1", false}, HostCase{"::2", false},
                      HostCase{"::ffff:10.0.0.1", false}, HostCase{" 127.0.0.1", false},
                      HostCase{"[127.0.0.1", false}));

// response is the whole expected answer: the user, one space, then 32 lowercase hex digits of the
// HMAC-MD5 digest of the challenge keyed by the password.
struct CramCase {
    const char* name;
    std::string user;
    std::string password;
    std::string challenge;
    std::string response;
};

class CramMd5 : public ::testing::TestWithParam<CramCase> {};

TEST_P(CramMd5, AnswersWithTheKeyedDigest) {
    EXPECT_EQ(CramMd5Response(GetParam().user, GetParam().password, GetParam().challenge),
              GetParam().response);
}

// In the HMAC rows the user is just u because only the digest after the space is under test; the
// 16-byte key of 0x0b shows a password of control bytes is used as it stands.
INSTANTIATE_TEST_SUITE_P(
    Smtp, CramMd5,
    ::testing::Values(
        // RFC 2195's example.
        CramCase{"Rfc2195", "tim", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>",
                 "tim b913a602c7eda7a495b4e6e7334d3890"},
        // RFC 2104's HMAC-MD5 test vectors, the second with a key of 16 0x0b bytes.
        CramCase{"Rfc2104Jefe", "u", "Jefe", "what do ya want for nothing?",
                 "u 750c783e6ab0b503eaa86e310a5db738"},
        CramCase{"Rfc2104Bytes", "u", std::string(16, '\x0b'), "Hi There",
                 "u 9294727a3638bb1c13f48ef8158bfc9d"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mail
