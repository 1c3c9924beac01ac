// Several mailboxes in the settings file: the first is section ENV as it
// always was, further ones have sections of their own with their own keys,
// and the shared keys stay in ENV.

#include "core/settings/MailboxSettings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/files/ProfileFile.h"
#include "core/settings/SettingsFile.h"
#include "core/settings/SettingsKeys.h"

namespace {

using core::ProfileFile;

// "会社", "ドコモ" and "メールボックス" in Shift_JIS.
const std::string kWork = "\x89\xEF\x8E\xD0";
const std::string kDocomo = "\x83\x68\x83\x52\x83\x82";
const std::string kMailboxWord = "\x83\x81\x81\x5B\x83\x8B\x83\x7B\x83\x62\x83\x4E\x83\x58";

MailSettings FirstMail() {
    MailSettings mail = NewInstallationSettings();
    mail.smtpServer = "smtp.example.jp";
    mail.pop3Server = "pop.example.jp";
    mail.userId = "taro";
    mail.userName = "\x8E\x52\x93\x63";  // 山田
    mail.mailAddress = "taro@example.jp";
    mail.destinations = {"a@example.jp", "", "c@example.jp", "", ""};
    mail.notifyBy = NotifyBy::Desktop;
    mail.healthMail = true;
    return mail;
}

// A further mailbox that differs from the first in every key of its own.
MailSettings DocomoMail(const MailSettings& first) {
    MailSettings mail = first;
    mail.smtpServer = "smtp.docomo.example";
    mail.pop3Server = "imap.docomo.example";
    mail.userId = "hanako";
    mail.userName = "\x89\xD4\x8E\x71";  // 花子
    mail.mailAddress = "hanako@docomo.example";
    mail.popBeforeSmtp = true;
    mail.intervalMinutes = 30;
    mail.pop3Security = ConnectionSecurity::StartTls;
    mail.pop3Port = 1143;
    mail.useApop = true;
    mail.smtpSecurity = ConnectionSecurity::SslTls;
    mail.smtpPort = 465;
    mail.smtpAuth = false;
    mail.smtpAuthSameAsPop3 = false;
    mail.smtpUserId = "hanako-smtp";
    mail.authMethod = AuthMethod::Custom;
    mail.oauthClientId = "client-2";
    mail.oauthCustom = {"https://id.example/authorize", "https://id.example/token", "mail"};
    mail.protocol = MailProtocol::Imap;
    mail.folder = "Work/Invoices";
    return mail;
}

std::vector<MailboxEntry> ThreeMailboxes() {
    const MailSettings first = FirstMail();
    MailSettings gmail = NewInstallationSettings();
    CopySharedSettings(first, gmail);
    gmail.pop3Server = "pop.gmail.example";
    return {{1, kWork, first}, {2, kDocomo, DocomoMail(first)}, {4, "Gmail", gmail}};
}

std::string Written(std::string_view text, const std::vector<MailboxEntry>& mailboxes) {
    ProfileFile profile(text);
    WriteMailboxes(profile, mailboxes);
    return profile.Text();
}

constexpr std::string_view kAbsent = "\x01";

bool Has(const ProfileFile& profile, std::string_view section, std::string_view key) {
    return profile.ReadString(section, key, kAbsent) != kAbsent;
}

// A file of one mailbox, read and written again, is what writing its mail
// settings alone made of it: nothing new, nothing lost.
TEST(MailboxesFile, OneMailboxIsReadAndWrittenByteForByteAsBefore) {
    const std::string saved = MailSettingsFileText(FirstMail());
    const std::vector<std::string> files = {
        "",
        "[ENV]\r\nSMTP=a\r\nPOP3=b\r\n",
        "; mine\r\n" + saved + "PasswordKey=k\r\n\r\n[CERTIFICATES]\r\npop.example.jp:995=AB\r\n",
        "[ENV]\nSMTP=a\nPROTOCOL=IMAP\nFOLDER=Box\nUNKNOWN=kept",
        "[OTHER]\r\nX=1\r\n[ENV]\r\nINTERVAL=60\r\n[MAILBOX]\r\n[MAILBOX02]\r\nSMTP=x\r\n",
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        const ProfileFile profile(file);
        const auto mailboxes = ReadMailboxes(profile);
        ASSERT_EQ(mailboxes.size(), 1u);
        EXPECT_EQ(mailboxes[0].id, 1);
        EXPECT_EQ(mailboxes[0].name, "");
        EXPECT_EQ(mailboxes[0].mail, ReadMailSettings(profile));
        ProfileFile before(file);
        WriteMailSettings(before, ReadMailSettings(profile));
        EXPECT_EQ(Written(file, mailboxes), before.Text());
    }
    EXPECT_EQ(Written(saved, ReadMailboxes(ProfileFile(saved))), saved);
}

TEST(MailboxesFile, SeveralMailboxesComeBackAsWritten) {
    const auto mailboxes = ThreeMailboxes();
    const std::string text = Written("; mine\r\n[ENV]\r\nPasswordKey=k\r\n", mailboxes);
    EXPECT_EQ(ReadMailboxes(ProfileFile(text)), mailboxes);
    // Written again, nothing moves.
    EXPECT_EQ(Written(text, mailboxes), text);
    EXPECT_EQ(text.find("[MAILBOX2]"), text.find("[MAILBOX"));
    EXPECT_LT(text.find("[MAILBOX2]"), text.find("[MAILBOX4]"));
}

// ENV holds the first mailbox's keys and the shared ones; a further
// mailbox's section its name and its own keys alone. A shared value given
// with a further mailbox is not written: it reads back as the first's.
TEST(MailboxesFile, SharedKeysAreOnlyInEnv) {
    auto mailboxes = ThreeMailboxes();
    mailboxes[1].mail.destinations = {"other@example.jp", "", "", "", ""};
    mailboxes[1].mail.closeToTray = false;
    mailboxes[1].mail.useKeyring = false;
    mailboxes[1].mail.notifyBy = NotifyBy::Mail;
    mailboxes[1].mail.healthMail = false;
    const ProfileFile profile(Written("", mailboxes));
    EXPECT_EQ(profile.ReadString("ENV", kMailboxNameKey, ""), kWork);
    EXPECT_EQ(profile.ReadString("MAILBOX2", kMailboxNameKey, ""), kDocomo);
    for (const auto& key : kSettingKeys) {
        if (!key.savedAtClose) {
            continue;
        }
        SCOPED_TRACE(key.name);
        // The first mailbox reads INBOX by POP3, which is written without
        // these two keys.
        const bool leftOut = key.id == SettingId::Protocol || key.id == SettingId::Folder;
        EXPECT_EQ(Has(profile, "ENV", key.name), !leftOut);
        EXPECT_EQ(Has(profile, "MAILBOX2", key.name), !IsSharedSetting(key.id));
    }
    const MailboxEntry read = ReadMailboxes(profile).at(1);
    MailSettings expected = mailboxes[1].mail;
    CopySharedSettings(mailboxes[0].mail, expected);
    EXPECT_EQ(read.mail, expected);
    EXPECT_EQ(read.mail.destinations, mailboxes[0].mail.destinations);
}

TEST(MailboxesFile, ARemovedMailboxLeavesNoSection) {
    const std::string three = Written("[CERTIFICATES]\r\nh:1=AB\r\n", ThreeMailboxes());
    auto two = ThreeMailboxes();
    two.erase(two.begin() + 1);
    const std::string text = Written(three, two);
    EXPECT_EQ(text.find("[MAILBOX2]"), std::string::npos);
    EXPECT_NE(text.find("[MAILBOX4]"), std::string::npos);
    EXPECT_NE(text.find("[CERTIFICATES]\r\nh:1=AB\r\n"), std::string::npos);
    EXPECT_EQ(ReadMailboxes(ProfileFile(text)), two);
    // Back to the first alone: ENV and the other sections as they were.
    const std::string alone = Written(text, {two[0]});
    EXPECT_EQ(alone, Written("[CERTIFICATES]\r\nh:1=AB\r\n", {two[0]}));
    EXPECT_EQ(ReadMailboxes(ProfileFile(alone)).size(), 1u);
}

// Sections are named without regard to case, as every section is, but the
// number is written one way only; the ids come in ascending order whatever
// the order of the file.
TEST(MailboxesFile, FurtherMailboxesAreTheNumberedSectionsInAscendingOrder) {
    const ProfileFile profile(
        "[MAILBOX10]\r\nMAILBOXNAME=ten\r\n[mailbox3]\r\nMAILBOXNAME=three\r\nPOP3=p3\r\n"
        "[MAILBOX1]\r\nMAILBOXNAME=one?\r\n[MAILBOX0]\r\n[MAILBOX03]\r\n[MAILBOX3x]\r\n"
        "[MAILBOX123456]\r\n[MAILBOX-4]\r\n[ENV]\r\nMAILBOXNAME=first\r\n");
    const auto mailboxes = ReadMailboxes(profile);
    ASSERT_EQ(mailboxes.size(), 3u);
    EXPECT_EQ(mailboxes[0].id, 1);
    EXPECT_EQ(mailboxes[0].name, "first");
    EXPECT_EQ(mailboxes[1].id, 3);
    EXPECT_EQ(mailboxes[1].name, "three");
    EXPECT_EQ(mailboxes[1].mail.pop3Server, "p3");
    EXPECT_EQ(mailboxes[2].id, 10);
    EXPECT_EQ(mailboxes[2].name, "ten");
}

// The first mailbox's name is written once it has one; cleared again, the
// key stays, empty.
TEST(MailboxesFile, TheFirstMailboxsNameIsWrittenOnceItHasOne) {
    MailboxEntry first{1, "", FirstMail()};
    const std::string unnamed = Written("", {first});
    EXPECT_EQ(unnamed, MailSettingsFileText(first.mail));
    first.name = kWork;
    const std::string named = Written(unnamed, {first});
    EXPECT_EQ(named, unnamed + "MAILBOXNAME=" + kWork + "\r\n");
    first.name.clear();
    const std::string cleared = Written(named, {first});
    EXPECT_EQ(cleared, unnamed + "MAILBOXNAME=\r\n");
    EXPECT_EQ(ReadMailboxes(ProfileFile(cleared))[0].name, "");
}

TEST(MailboxesFile, RefusesAListItCannotWrite) {
    const auto good = ThreeMailboxes();
    const std::vector<std::vector<MailboxEntry>> lists = {
        {},
        {{2, "x", good[0].mail}},
        {good[0], {1, "again", good[0].mail}},
        {good[0], {0, "zero", good[0].mail}},
        {good[0], good[1], good[1]},
    };
    for (const auto& list : lists) {
        ProfileFile profile("[ENV]\r\nSMTP=old\r\n");
        EXPECT_THROW(WriteMailboxes(profile, list), std::invalid_argument);
        EXPECT_EQ(profile.Text(), "[ENV]\r\nSMTP=old\r\n");
    }
    auto broken = good;
    broken[1].name = "a\r\nSMTP=evil";
    ProfileFile profile;
    EXPECT_THROW(WriteMailboxes(profile, broken), std::invalid_argument);
}

TEST(NewMailbox, TakesTheNextIdADefaultNameAndTheSharedSettings) {
    const auto mailboxes = ThreeMailboxes();
    const MailboxEntry added = NewMailbox(mailboxes);
    EXPECT_EQ(added.id, 5);
    EXPECT_EQ(added.name, kMailboxWord + "5");
    MailSettings expected = NewInstallationSettings();
    CopySharedSettings(mailboxes[0].mail, expected);
    EXPECT_EQ(added.mail, expected);
    EXPECT_EQ(added.mail.destinations, mailboxes[0].mail.destinations);
    EXPECT_EQ(MailboxNameProblem(added.name, added.id, mailboxes), std::nullopt);

    EXPECT_EQ(NewMailbox({mailboxes[0]}).id, 2);
    // A name the user already gave is passed over.
    auto taken = mailboxes;
    taken[1].name = kMailboxWord + "5";
    taken[2].name = kMailboxWord + "6";
    EXPECT_EQ(NewMailbox(taken).name, kMailboxWord + "7");
    EXPECT_EQ(NewMailbox({}).id, 1);
}

struct NameCase {
    const char* name;
    std::string proposed;
    int id;
    bool refused;
};

class MailboxNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(MailboxNameTest, IsRefusedWithAReasonOrTaken) {
    const auto problem = MailboxNameProblem(GetParam().proposed, GetParam().id, ThreeMailboxes());
    EXPECT_EQ(problem.has_value(), GetParam().refused) << problem.value_or("");
    if (problem) {
        EXPECT_NE(problem->find("メールボックス"), std::string::npos) << *problem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, MailboxNameTest,
    testing::Values(
        NameCase{"Plain", "Gmail2", 2, false}, NameCase{"Japanese", kMailboxWord, 2, false},
        // The second byte of "ー" is "[", of "ソ" "]": no brackets.
        NameCase{"DoubleByteWithBracketBytes", "\x83\x5D\x81\x5B", 2, false},
        NameCase{"ItsOwnNameAgain", kDocomo, 2, false},
        NameCase{"TheFirstMayHaveNone", "", 1, false},
        NameCase{"FortyBytes", std::string(40, 'a'), 2, false},
        NameCase{"InnerBlank", "a b", 2, false}, NameCase{"AFurtherOneNeedsOne", "", 2, true},
        NameCase{"AnotherMailboxsName", kWork, 2, true},
        NameCase{"TheFirstTakingAnothers", "Gmail", 1, true}, NameCase{"Tab", "a\tb", 2, true},
        NameCase{"LineFeed", "a\nb", 2, true}, NameCase{"CarriageReturn", "a\rb", 2, true},
        NameCase{"Nul", std::string("a\0b", 3), 2, true}, NameCase{"OpeningBracket", "[a", 2, true},
        NameCase{"ClosingBracket", "a]", 2, true}, NameCase{"LeadingBlank", " a", 2, true},
        NameCase{"TrailingTab", "a\t", 2, true}, NameCase{"Quoted", "\"a\"", 2, true},
        NameCase{"SingleQuoted", "'a'", 2, true},
        NameCase{"FortyOneBytes", std::string(41, 'a'), 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
