/*
 * Checks how the mail settings and the extra settings are read from and written to the [ENV]
 * section of a profile file, and the order of the key table. Each test builds a ProfileFile from
 * literal CRLF text and reads it with ReadMailSettings or ReadExtraSettings. Other tests fill a
 * MailSettings, write it with WriteMailSettings, and compare the resulting text or read it back.
 * The parameterized suites give one input line per case and the value expected for it. Round trips
 * compare whole MailSettings values with the password cleared first, because the password gets no
 * key in the file.
 */
#include "core/settings/SettingsFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/files/ProfileFile.h"
#include "core/settings/SettingsKeys.h"

namespace {

using core::ProfileFile;
using testing::HasSubstr;

// Parses the text as a whole profile file, so every case must supply its own "[ENV]" header and
// CRLF line ends.
MailSettings ReadFrom(const std::string& text) {
    return ReadMailSettings(ProfileFile(text));
}

// One row of the interval suite. The name becomes the gtest name suffix, so it may hold only
// letters, digits and underscores.
struct IntervalCase {
    const char* name;
    std::string file;
    int minutes;
};

class IntervalTest : public testing::TestWithParam<IntervalCase> {};

// Only intervalMinutes is compared. Every rejected value falls back to 10.
TEST_P(IntervalTest, SelectsTheItem) {
    EXPECT_EQ(ReadFrom(GetParam().file).intervalMinutes, GetParam().minutes);
}

// The rows show that only values from a fixed set are taken: 1, 30, 120 and 180 are accepted,
// while 7 is not. The value is matched as text rather than converted to a number, so "060" and
// "+5" fall back to 10 even though 60 and 5 are accepted elsewhere. Blanks outside quotes are
// trimmed by ProfileFile, and surrounding quotes are removed. A blank inside the quotes stays, so
// " 5" matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Interval, IntervalTest,
    testing::Values(IntervalCase{"Missing", "[ENV]\r\nSMTP=x\r\n", 10},
                    IntervalCase{"AnItem", "[ENV]\r\nINTERVAL=120\r\n", 120},
                    IntervalCase{"FirstItem", "[ENV]\r\nINTERVAL=1\r\n", 1},
                    IntervalCase{"LastItem", "[ENV]\r\nINTERVAL=180\r\n", 180},
                    IntervalCase{"NotAnItem", "[ENV]\r\nINTERVAL=7\r\n", 10},
                    IntervalCase{"LeadingZero", "[ENV]\r\nINTERVAL=060\r\n", 10},
                    IntervalCase{"PlusSign", "[ENV]\r\nINTERVAL=+5\r\n", 10},
                    IntervalCase{"Empty", "[ENV]\r\nINTERVAL=\r\n", 10},
                    IntervalCase{"BlanksAroundAreTrimmedByTheFile", "[ENV]\r\nINTERVAL= 30 \r\n",
                                 30},
                    IntervalCase{"QuotedItem", "[ENV]\r\nINTERVAL=\"5\"\r\n", 5},
                    IntervalCase{"BlankInsideQuotesCounts", "[ENV]\r\nINTERVAL=\" 5\"\r\n", 10}),
    [](const auto& info) { return std::string(info.param.name); });

struct PbsCase {
    const char* name;
    std::string file;
    bool ticked;
};

class PbsTest : public testing::TestWithParam<PbsCase> {};

// Only the exact text "1" ticks the box. Missing, empty, "0", "yes" and even "01" all read as
// unticked.
TEST_P(PbsTest, TicksOnlyForExactlyOne) {
    EXPECT_EQ(ReadFrom(GetParam().file).popBeforeSmtp, GetParam().ticked);
}

INSTANTIATE_TEST_SUITE_P(Pbs, PbsTest,
                         testing::Values(PbsCase{"One", "[ENV]\r\nPBS=1\r\n", true},
                                         PbsCase{"Missing", "[ENV]\r\n", false},
                                         PbsCase{"Empty", "[ENV]\r\nPBS=\r\n", false},
                                         PbsCase{"Zero", "[ENV]\r\nPBS=0\r\n", false},
                                         PbsCase{"Word", "[ENV]\r\nPBS=yes\r\n", false},
                                         PbsCase{"LeadingZero", "[ENV]\r\nPBS=01\r\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets every field away from its default, so that a round trip would catch a field that is
// dropped, swapped or left unwritten. The password is filled only to show that it never reaches
// the file.
MailSettings Filled() {
    MailSettings settings;
    settings.smtpServer = "smtp.example.jp";
    settings.pop3Server = "pop.example.jp";
    settings.userId = "taro";
    settings.password = "not stored here";
    settings.userName = "\x8E\x52\x93\x63\x20\x91\xBE\x98\x59";  // 山田 太郎 in Shift_JIS
    settings.mailAddress = "taro@example.jp";
    settings.popBeforeSmtp = true;
    // The five entries go to SEND1 to SEND5 by position. The empty second entry is still written,
    // as "SEND2=", so later entries keep their numbers. The two-byte entry checks that non-ASCII
    // bytes pass through unchanged.
    settings.destinations = {"a@example.jp", "", "c@example.jp", "\x83\x5C", "e@example.jp"};
    settings.intervalMinutes = 60;
    settings.pop3Security = ConnectionSecurity::StartTls;
    settings.pop3Port = 1110;
    settings.useApop = true;
    settings.smtpSecurity = ConnectionSecurity::SslTls;
    settings.smtpPort = 2465;
    settings.smtpAuth = true;
    settings.smtpAuthSameAsPop3 = false;
    settings.smtpUserId = "taro-smtp";
    settings.notifyBy = NotifyBy::Desktop;
    settings.closeToTray = true;
    settings.healthMail = true;
    settings.authMethod = AuthMethod::Custom;
    settings.oauthClientId = "client-1";
    settings.oauthCustom = {"https://id.example.jp/authorize", "https://id.example.jp/token",
                            "mail offline"};
    settings.useKeyring = true;
    return settings;
}

// Writing into an empty ProfileFile creates the [ENV] header and appends each key in table order
// with CRLF line ends. The password has no key, booleans are written as 1 or 0, and the enums as
// upper-case words. PROTOCOL and FOLDER are absent here because Filled keeps their defaults.
TEST(MailSettingsFile, ANewFileHoldsTheKeysInOrder) {
    ProfileFile profile;
    WriteMailSettings(profile, Filled());
    EXPECT_EQ(profile.Text(),
              "[ENV]\r\n"
              "SMTP=smtp.example.jp\r\n"
              "POP3=pop.example.jp\r\n"
              "ID=taro\r\n"
              "NAME=\x8E\x52\x93\x63\x20\x91\xBE\x98\x59\r\n"
              "MAIL=taro@example.jp\r\n"
              "PBS=1\r\n"
              "SEND1=a@example.jp\r\n"
              "SEND2=\r\n"
              "SEND3=c@example.jp\r\n"
              "SEND4=\x83\x5C\r\n"
              "SEND5=e@example.jp\r\n"
              "INTERVAL=60\r\n"
              "POP3PORT=1110\r\n"
              "POP3SECURITY=STARTTLS\r\n"
              "APOP=1\r\n"
              "SMTPPORT=2465\r\n"
              "SMTPSECURITY=SSL/TLS\r\n"
              "SMTPAUTH=1\r\n"
              "SMTPAUTHSAME=0\r\n"
              "SMTPID=taro-smtp\r\n"
              "NOTIFYBY=DESKTOP\r\n"
              "CLOSETOTRAY=1\r\n"
              "HEALTHMAIL=1\r\n"
              "AUTHMETHOD=CUSTOM\r\n"
              "OAUTHCLIENTID=client-1\r\n"
              "OAUTHAUTHURL=https://id.example.jp/authorize\r\n"
              "OAUTHTOKENURL=https://id.example.jp/token\r\n"
              "OAUTHSCOPES=mail offline\r\n"
              "SECRETSTORE=KEYRING\r\n");
}

// Writing into an existing file keeps its comment line and the keys it does not own, such as
// PublisherName. A key that is already present is rewritten where it stands rather than appended.
TEST(MailSettingsFile, ComesBackAsWrittenExceptThePassword) {
    auto written = Filled();
    ProfileFile profile("; kept\r\n[ENV]\r\nPOP3PORT=995\r\nPublisherName=P\r\n");
    WriteMailSettings(profile, written);
    // The reader yields an empty password, so the expected value must have one too.
    written.password.clear();
    EXPECT_EQ(ReadMailSettings(ProfileFile(profile.Text())), written);
    EXPECT_EQ(ProfileFile(profile.Text()).ReadString("ENV", "PublisherName", ""), "P");
    // POP3PORT keeps its place right after the header; only its value changes, from 995 to 1110.
    EXPECT_THAT(profile.Text(), testing::StartsWith("; kept\r\n[ENV]\r\nPOP3PORT=1110\r\n"));
}

// A POP3 mailbox's file is written as before these keys existed; once an
// IMAP folder was written, its keys stay and follow the settings.
TEST(MailSettingsFile, TheProtocolAndFolderAreWrittenOnlyOnceTheyDifferFromTheDefaults) {
    // With IMAP and a non-default folder, the two keys are appended after SECRETSTORE, the last
    // key of the original set.
    auto imap = Filled();
    imap.protocol = MailProtocol::Imap;
    imap.folder = "\x8E\xF3\x90\x4D";  // 受信 in Shift_JIS
    ProfileFile profile;
    WriteMailSettings(profile, imap);
    EXPECT_THAT(profile.Text(), testing::EndsWith("SECRETSTORE=KEYRING\r\nPROTOCOL=IMAP\r\n"
                                                  "FOLDER=\x8E\xF3\x90\x4D\r\n"));
    imap.password.clear();
    EXPECT_EQ(ReadMailSettings(ProfileFile(profile.Text())), imap);

    // Once PROTOCOL and FOLDER exist, writing the defaults updates them to POP3 and INBOX instead
    // of removing them.
    WriteMailSettings(profile, Filled());
    EXPECT_THAT(profile.Text(), testing::EndsWith("PROTOCOL=POP3\r\nFOLDER=INBOX\r\n"));
    // The protocol word is read without regard to case, and an empty FOLDER value falls back to
    // INBOX.
    EXPECT_EQ(ReadMailSettings(ProfileFile("[ENV]\r\nPROTOCOL=imap\r\nFOLDER=\r\n")).folder,
              "INBOX");
}

// An unticked box writes PBS with an empty value, replacing the existing "0", even though
// SMTPAUTHSAME writes 0. The default interval is written as 10, and the whole file reads back as
// MailSettings{}.
TEST(MailSettingsFile, AnUntickedBoxWritesAnEmptyPbs) {
    ProfileFile profile("[ENV]\r\nPBS=0\r\n");
    WriteMailSettings(profile, MailSettings{});
    EXPECT_THAT(profile.Text(), HasSubstr("\r\nPBS=\r\n"));
    EXPECT_THAT(profile.Text(), HasSubstr("\r\nINTERVAL=10\r\n"));
    EXPECT_EQ(ReadMailSettings(ProfileFile(profile.Text())), MailSettings{});
}

// A default-constructed ProfileFile stands for a file that does not exist. Every key is missing,
// so each field takes the same default that a missing key gives.
TEST(MailSettingsFile, AMissingFileGivesTheDefaults) {
    EXPECT_EQ(ReadMailSettings(ProfileFile()), MailSettings{});
}

// A file written before the connection keys existed keeps its plain
// connections; only a new installation starts secured.
TEST(MailSettingsFile, AnOldFileKeepsPlainConnectionsANewInstallationIsSecured) {
    // A file holding only the server keys gives the plain, old-file defaults: ports 110 and 25, no
    // security and no keyring. So MailSettings{} describes an upgraded file, not a new
    // installation.
    const auto old = ReadFrom("[ENV]\r\nSMTP=smtp.example.jp\r\nPOP3=pop.example.jp\r\n");
    EXPECT_EQ(old.pop3Security, ConnectionSecurity::None);
    EXPECT_EQ(old.pop3Port, 110);
    EXPECT_FALSE(old.useApop);
    EXPECT_EQ(old.smtpSecurity, ConnectionSecurity::None);
    EXPECT_EQ(old.smtpPort, 25);
    EXPECT_FALSE(old.smtpAuth);
    EXPECT_TRUE(old.smtpAuthSameAsPop3);
    EXPECT_EQ(old.notifyBy, NotifyBy::Mail) << "notifications by mail, as before";
    EXPECT_FALSE(old.closeToTray) << "closing refused while monitoring, as before";
    EXPECT_FALSE(old.healthMail);
    EXPECT_EQ(old.authMethod, AuthMethod::Password);
    EXPECT_FALSE(old.useKeyring) << "passwords stay in their files";

    // NewInstallationSettings is a separate set of defaults that is not read from any file. It
    // secures both connections and turns on the keyring.
    const auto fresh = NewInstallationSettings();
    EXPECT_EQ(fresh.pop3Security, ConnectionSecurity::SslTls);
    EXPECT_EQ(fresh.pop3Port, 995);
    EXPECT_EQ(fresh.smtpSecurity, ConnectionSecurity::StartTls);
    EXPECT_EQ(fresh.smtpPort, 587);
    EXPECT_TRUE(fresh.smtpAuth);
    EXPECT_TRUE(fresh.smtpAuthSameAsPop3);
    EXPECT_EQ(fresh.notifyBy, NotifyBy::Both);
    EXPECT_TRUE(fresh.closeToTray);
    EXPECT_FALSE(fresh.healthMail) << "a mail of its own only when asked for";
    EXPECT_EQ(fresh.authMethod, AuthMethod::Password);
    EXPECT_TRUE(fresh.useKeyring);
}

// Security words are compared without regard to case, so "ssl/tls" and "StartTLS" both map to
// their enum values.
TEST(MailSettingsFile, SecurityTextsAreReadWithoutRegardToCase) {
    const auto read = ReadFrom("[ENV]\r\nPOP3SECURITY=ssl/tls\r\nSMTPSECURITY=StartTLS\r\n");
    EXPECT_EQ(read.pop3Security, ConnectionSecurity::SslTls);
    EXPECT_EQ(read.smtpSecurity, ConnectionSecurity::StartTls);
}

// ReadExtraSettings returns the values together with a list of problem texts. With none of its
// keys present, the list is empty and each value equals the table's default.
TEST(ExtraSettingsFile, DefaultsComeFromTheTable) {
    const auto reading = ReadExtraSettings(ProfileFile("[ENV]\r\nSMTP=x\r\n"));
    EXPECT_TRUE(reading.problems.empty());
    EXPECT_EQ(reading.values.passwordKey, "Qtrvz907kxpw");
    EXPECT_EQ(reading.values.passwordIv, "a148faa8d76b100a");
    EXPECT_EQ(reading.values.publisherName, Setting(SettingId::PublisherName).defaultValue);
    EXPECT_EQ(reading.values.troublePasses, 3);
    EXPECT_EQ(reading.values.deleteLimit, 20);
}

// All keys are valid here, so no problem is reported. DELETELIMIT=0 is kept as 0 rather than being
// replaced with 20.
TEST(ExtraSettingsFile, ReadsEveryKey) {
    const auto reading = ReadExtraSettings(
        ProfileFile("[ENV]\r\nPOP3PORT=1110\r\nSMTPPORT=2525\r\nPasswordKey=other key\r\n"
                    "PasswordIV=0011223344556677\r\nPublisherName=P\r\nPublisherURL=http://p/\r\n"
                    "TROUBLEPASSES=5\r\nDELETELIMIT=0\r\n"));
    EXPECT_TRUE(reading.problems.empty());
    EXPECT_EQ(reading.values.passwordKey, "other key");
    EXPECT_EQ(reading.values.passwordIv, "0011223344556677");
    EXPECT_EQ(reading.values.publisherName, "P");
    EXPECT_EQ(reading.values.publisherUrl, "http://p/");
    EXPECT_EQ(reading.values.troublePasses, 5);
    EXPECT_EQ(reading.values.deleteLimit, 0) << "0: no limit, not the default";
}

// line is one "KEY=value" text, placed alone under [ENV] by the test.
struct BadExtraCase {
    const char* name;
    std::string line;
    std::string named;  // the key the problem names
};

class BadExtraTest : public testing::TestWithParam<BadExtraCase> {};

// Each bad line gives exactly one problem whose text contains the key name. The same text read as
// mail settings keeps the old-file ports and plain security, so a bad value never reaches a
// connection.
TEST_P(BadExtraTest, IsAProblemNamingTheKey) {
    const auto reading = ReadExtraSettings(ProfileFile("[ENV]\r\n" + GetParam().line + "\r\n"));
    // ASSERT rather than EXPECT, so that problems[0] is never read when the list is empty.
    ASSERT_EQ(reading.problems.size(), 1u);
    EXPECT_THAT(reading.problems[0], HasSubstr(GetParam().named));
    // The mail settings take the default in its place.
    const auto settings = ReadFrom("[ENV]\r\n" + GetParam().line + "\r\n");
    EXPECT_EQ(settings.pop3Port, 110);
    EXPECT_EQ(settings.smtpPort, 25);
    EXPECT_EQ(settings.pop3Security, ConnectionSecurity::None);
    EXPECT_EQ(settings.smtpSecurity, ConnectionSecurity::None);
}

// From the rows: ports 0, -1, 65536 and an empty value are refused, and TROUBLEPASSES=0 is
// refused. DELETELIMIT=-1 and 100001 are refused. NOTIFYBY and AUTHMETHOD refuse unknown words,
// and an empty PasswordKey is refused. A PasswordIV of 16 hex digits is accepted, but 8 digits or
// a non-hex digit are not.
INSTANTIATE_TEST_SUITE_P(
    Extra, BadExtraTest,
    testing::Values(BadExtraCase{"PortWord", "POP3PORT=pop", "POP3PORT"},
                    BadExtraCase{"PortZero", "SMTPPORT=0", "SMTPPORT"},
                    BadExtraCase{"PortTooLarge", "SMTPPORT=65536", "SMTPPORT"},
                    BadExtraCase{"PortNegative", "POP3PORT=-1", "POP3PORT"},
                    BadExtraCase{"PortEmpty", "POP3PORT=", "POP3PORT"},
                    BadExtraCase{"SecurityWord", "POP3SECURITY=TLS", "POP3SECURITY"},
                    BadExtraCase{"SecurityEmpty", "SMTPSECURITY=", "SMTPSECURITY"},
                    BadExtraCase{"TroubleZero", "TROUBLEPASSES=0", "TROUBLEPASSES"},
                    BadExtraCase{"TroubleWord", "TROUBLEPASSES=three", "TROUBLEPASSES"},
                    BadExtraCase{"DeleteLimitNegative", "DELETELIMIT=-1", "DELETELIMIT"},
                    BadExtraCase{"DeleteLimitWord", "DELETELIMIT=many", "DELETELIMIT"},
                    BadExtraCase{"DeleteLimitTooLarge", "DELETELIMIT=100001", "DELETELIMIT"},
                    BadExtraCase{"NotifyByWord", "NOTIFYBY=popup", "NOTIFYBY"},
                    BadExtraCase{"AuthMethodWord", "AUTHMETHOD=kerberos", "AUTHMETHOD"},
                    BadExtraCase{"IvTooShort", "PasswordIV=a1b2c3d4", "PasswordIV"},
                    BadExtraCase{"IvNotHex", "PanvbfmeKH=j4j0d4s7r8g3081l", "PasswordIV"},
                    BadExtraCase{"KeyEmpty", "PasswordKey=", "PasswordKey"}),
    [](const auto& info) { return std::string(info.param.name); });

// A bad IV is reported but still kept in the values rather than replaced with the default.
// PasswordCipherProblem then refuses it, while the default ExtraSettings give no problem.
TEST(ExtraSettingsFile, ABadCipherSettingIsKeptSoTheCipherRefusesIt) {
    const auto reading = ReadExtraSettings(ProfileFile("[ENV]\r\nPasswordIV=xyz\r\n"));
    EXPECT_EQ(reading.values.passwordIv, "xyz");
    EXPECT_TRUE(PasswordCipherProblem(reading.values).has_value());
    EXPECT_FALSE(PasswordCipherProblem(ExtraSettings{}).has_value());
}

// Collects the names of the table rows marked savedAtClose, in table order. These must match the
// order that WriteMailSettings writes, with PROTOCOL and FOLDER last.
TEST(SettingsKeys, OnlyTheMailSettingsAreSavedAndInTheirFileOrder) {
    std::vector<std::string_view> saved;
    for (const auto& key : kSettingKeys) {
        if (key.savedAtClose) {
            saved.push_back(key.name);
        }
    }
    EXPECT_THAT(saved, testing::ElementsAre("SMTP", "POP3", "ID", "NAME", "MAIL", "PBS", "SEND1",
                                            "SEND2", "SEND3", "SEND4", "SEND5", "INTERVAL",
                                            "POP3PORT", "POP3SECURITY", "APOP", "SMTPPORT",
                                            "SMTPSECURITY", "SMTPAUTH", "SMTPAUTHSAME", "SMTPID",
                                            "NOTIFYBY", "CLOSETOTRAY", "HEALTHMAIL", "AUTHMETHOD",
                                            "OAUTHCLIENTID", "OAUTHAUTHURL", "OAUTHTOKENURL",
                                            "OAUTHSCOPES", "SECRETSTORE", "PROTOCOL", "FOLDER"));
}

}  // namespace
