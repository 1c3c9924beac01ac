/*
 * Checks ProfileFile, which holds an INI-style text in memory and answers ReadString, WriteString,
 * SectionNames and EraseSection against it, while Load and Save move that text to and from disk.
 * Section and key names match without regard to ASCII case, but the bytes of double-byte Shift JIS
 * characters are never folded. Values lose surrounding blanks and one matching pair of quotes, and
 * are cut at 2047 bytes. Writes edit the text in place, keeping every untouched line and its own
 * line break, and add new keys and sections with CRLF.
 */
#include "core/files/ProfileFile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/settings/TempDir.h"

namespace {

using namespace std::string_literals;
using core::ProfileFile;

struct ReadCase {
    const char* name;
    std::string text;
    std::string key;
    // Every case reads section ENV with the default "DEF", so "DEF" means the key was not found,
    // while "" means it was found with an empty value.
    std::string value;  // read with the default "DEF"
};

class ProfileReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileReadTest, GivesTheValue) {
    const ProfileFile profile(GetParam().text);
    EXPECT_EQ(profile.ReadString("ENV", GetParam().key, "DEF"), GetParam().value);
}

// In CutNeverSplitsADoubleByteCharacter, 2046 "a" bytes plus a two-byte character make 2048 bytes.
// The character would straddle the 2047-byte limit, so it is dropped whole and 2046 bytes are
// left.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileReadTest,
    testing::Values(
        ReadCase{"NamesIgnoreAsciiCase", "[env]\r\nsmtp=mail.example.jp\r\n", "SMTP",
                 "mail.example.jp"},
        ReadCase{"MissingKeyGivesTheDefault", "[ENV]\r\nPOP3=x\r\n", "SMTP", "DEF"},
        ReadCase{"MissingSectionGivesTheDefault", "[OTHER]\r\nSMTP=x\r\n", "SMTP", "DEF"},
        ReadCase{"KeyOfAnotherSectionIsNotSeen", "[A]\r\nSMTP=a\r\n[ENV]\r\nPOP3=b\r\n", "SMTP",
                 "DEF"},
        ReadCase{"EmptyValueIsNotTheDefault", "[ENV]\r\nPBS=\r\n", "PBS", ""},
        ReadCase{"BlanksAroundNameAndValueGo", " [ ENV ] \r\n  SMTP \t=  a b \t\r\n", "SMTP",
                 "a b"},
        ReadCase{"DoubleQuotesGo", "[ENV]\r\nNAME=\" x \"\r\n", "NAME", " x "},
        ReadCase{"SingleQuotesGo", "[ENV]\r\nNAME='x'\r\n", "NAME", "x"},
        ReadCase{"OnlyOnePairOfQuotesGoes", "[ENV]\r\nNAME=\"\"x\"\"\r\n", "NAME", "\"x\""},
        ReadCase{"MismatchedQuotesStay", "[ENV]\r\nNAME=\"x'\r\n", "NAME", "\"x'"},
        ReadCase{"ALoneQuoteStays", "[ENV]\r\nNAME=\"\r\n", "NAME", "\""},
        ReadCase{"FirstOfTwoEqualKeysWins", "[ENV]\r\nID=one\r\nid=two\r\n", "ID", "one"},
        ReadCase{"CommentLineIsNoKey", "; SMTP=x\r\n[ENV]\r\n;SMTP=y\r\nSMTP=z\r\n", "SMTP", "z"},
        ReadCase{"EqualsSignInTheValueStays", "[ENV]\r\nMAIL=a=b\r\n", "MAIL", "a=b"},
        ReadCase{"LoneCrAndLfBreakLines", "[ENV]\rSMTP=a\nPOP3=b", "POP3", "b"},
        ReadCase{"ShiftJisBytesStay", "[ENV]\r\nNAME=\x93\xFA\x96\x7B\r\n", "NAME",
                 "\x93\xFA\x96\x7B"},
        // 0x83 0x41 and 0x83 0x61 are two katakana; their second bytes look
        // like "A" and "a" and must not be folded together.
        ReadCase{"SecondByteOfADoubleByteNameIsNotFolded", "[ENV]\r\n\x83\x61=x\r\n", "\x83\x41",
                 "DEF"},
        ReadCase{"LongValueIsCut", "[ENV]\r\nNAME=" + std::string(3000, 'a') + "\r\n", "NAME",
                 std::string(2047, 'a')},
        ReadCase{"CutNeverSplitsADoubleByteCharacter",
                 "[ENV]\r\nNAME=" + std::string(2046, 'a') + "\x82\xA0\r\n", "NAME",
                 std::string(2046, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileWrite, ANewFileHoldsTheKeysInTheOrderWritten) {
    ProfileFile profile;
    profile.WriteString("ENV", "SMTP", "smtp.example.jp");
    // An empty value is still written as a key, "POP3=".
    profile.WriteString("ENV", "POP3", "");
    profile.WriteString("ENV", "NAME", " \x8E\x52\x93\x63 ");
    // Writing an existing key changes it in its own place, so SMTP stays first.
    profile.WriteString("ENV", "SMTP", "changed");
    EXPECT_EQ(profile.Text(), "[ENV]\r\nSMTP=changed\r\nPOP3=\r\nNAME= \x8E\x52\x93\x63 \r\n");
}

TEST(ProfileWrite, AnExistingFileKeepsEveryOtherLine) {
    ProfileFile profile(
        "; written by hand\n"
        "[ENV]\n"
        "smtp = old\n"
        "POP3PORT=1110\n"
        "\n"
        "[Window]\r\n"
        "Left=10");
    // The line "smtp = old" becomes "SMTP=new": the name takes the written case, the blanks go,
    // and the line keeps its LF.
    profile.WriteString("ENV", "SMTP", "new");
    // A new key goes after the section's last key and before the blank line, with CRLF.
    profile.WriteString("ENV", "INTERVAL", "30");
    // The unterminated last line "Left=10" gets a CRLF first, and then the new section is appended
    // at the end.
    profile.WriteString("Extra", "A", "1");
    EXPECT_EQ(profile.Text(),
              "; written by hand\n"
              "[ENV]\n"
              "SMTP=new\n"
              "POP3PORT=1110\n"
              "INTERVAL=30\r\n"
              "\n"
              "[Window]\r\n"
              "Left=10\r\n"
              "[Extra]\r\n"
              "A=1\r\n");
}

TEST(ProfileWrite, ValuesComeBackAsWritten) {
    ProfileFile profile;
    // Values that look like a header, a comment or a second "=" come back unchanged, because they
    // stand after the key's first "=".
    const std::string values[] = {"", "plain", "\x83\x5C\x83\x74\x83\x67", "a=b", "[x]", "; y"};
    for (const auto& value : values) {
        profile.WriteString("ENV", "KEY", value);
        EXPECT_EQ(ProfileFile(profile.Text()).ReadString("ENV", "KEY", "DEF"), value);
    }
}

TEST(ProfileWrite, RefusesWhatALineCannotHold) {
    ProfileFile profile("[ENV]\r\nSMTP=old\r\n");
    const std::string before = profile.Text();
    EXPECT_THROW(profile.WriteString("ENV", "SMTP", "a\r\nPBS=1"), std::invalid_argument);
    EXPECT_THROW(profile.WriteString("ENV", "SMTP", "a\nb"), std::invalid_argument);
    EXPECT_THROW(profile.WriteString("ENV", "SMTP", "a\0b"s), std::invalid_argument);
    EXPECT_THROW(profile.WriteString("ENV", "A=B", "x"), std::invalid_argument);
    EXPECT_THROW(profile.WriteString("ENV", "", "x"), std::invalid_argument);
    EXPECT_THROW(profile.WriteString("E]NV", "SMTP", "x"), std::invalid_argument);
    // Every refused write leaves the text exactly as it was; nothing is written in part.
    EXPECT_EQ(profile.Text(), before);
}

TEST(ProfileSections, AreNamedInTheOrderOfTheFile) {
    // The second byte of "ソ" (0x83 0x5D) is "]": the name does not end there.
    const ProfileFile profile(
        "; top\r\n[ENV]\r\nA=1\r\n [ MAILBOX2 ] \r\n[\x83\x5D]\r\nnot]a=header\r\n"
        "[mailbox2]\r\n");
    EXPECT_EQ(profile.SectionNames(),
              (std::vector<std::string>{"ENV", "MAILBOX2", "\x83\x5D", "mailbox2"}));
    // Lines before the first header belong to no section.
    EXPECT_TRUE(ProfileFile("; only a comment\r\nA=1").SectionNames().empty());
}

struct EraseCase {
    const char* name;
    std::string text;
    std::string section;
    // This is the expected return value of EraseSection, true when at least one section matched.
    bool erased;
    std::string after;
};

class ProfileEraseTest : public testing::TestWithParam<EraseCase> {};

TEST_P(ProfileEraseTest, TakesTheSectionsLinesAndNoOther) {
    ProfileFile profile(GetParam().text);
    EXPECT_EQ(profile.EraseSection(GetParam().section), GetParam().erased);
    EXPECT_EQ(profile.Text(), GetParam().after);
}

// Erasing takes the header and every line up to the next header, blank lines included. Every copy
// goes without regard to case, and the name must match whole, not only at its start.
INSTANTIATE_TEST_SUITE_P(
    Sections, ProfileEraseTest,
    testing::Values(
        EraseCase{"InTheMiddle", "[ENV]\r\nA=1\r\n\r\n[MAILBOX2]\r\nB=2\r\n\r\n[X]\r\nC=3\r\n",
                  "MAILBOX2", true, "[ENV]\r\nA=1\r\n\r\n[X]\r\nC=3\r\n"},
        EraseCase{"AtTheEndWithoutALastLineBreak", "[ENV]\nA=1\n[MAILBOX2]\nB=2", "MAILBOX2", true,
                  "[ENV]\nA=1\n"},
        EraseCase{"EveryCopyWithoutRegardToCase",
                  "[MAILBOX3]\r\nB=1\r\n[ENV]\r\nA=1\r\n[mailbox3]\r\nB=2\r\n", "Mailbox3", true,
                  "[ENV]\r\nA=1\r\n"},
        EraseCase{"AbsentLeavesTheFile", "[ENV]\r\nA=1\r\n", "MAILBOX2", false, "[ENV]\r\nA=1\r\n"},
        EraseCase{"ANameThatOnlyStartsAlikeStays", "[MAILBOX22]\r\nB=1\r\n", "MAILBOX2", false,
                  "[MAILBOX22]\r\nB=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileSections, AnErasedSectionIsWrittenAnewAtTheEnd) {
    ProfileFile profile("[MAILBOX2]\r\nB=old\r\n[ENV]\r\nA=1\r\n");
    ASSERT_TRUE(profile.EraseSection("MAILBOX2"));
    EXPECT_EQ(profile.ReadString("MAILBOX2", "B", "DEF"), "DEF");
    profile.WriteString("MAILBOX2", "B", "new");
    // A section written again after erasure goes to the end, not to its old place.
    EXPECT_EQ(profile.Text(), "[ENV]\r\nA=1\r\n[MAILBOX2]\r\nB=new\r\n");
}

TEST(ProfileFile, LoadsAndSavesAFile) {
    TempDir dir;
    // A missing file loads as empty text, not as an error.
    EXPECT_EQ(ProfileFile::Load(dir / "Vestrel.ini").Text(), "");
    dir.Write("Vestrel.ini", "[ENV]\r\nSMTP=a\r\n");
    auto profile = ProfileFile::Load(dir / "Vestrel.ini");
    profile.WriteString("ENV", "POP3", "b");
    profile.Save(dir / "Vestrel.ini");
    // Save writes Text() as it is, adding nothing.
    EXPECT_EQ(dir.Read("Vestrel.ini"), "[ENV]\r\nSMTP=a\r\nPOP3=b\r\n");
}

}  // namespace
