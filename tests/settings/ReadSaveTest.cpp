// Loading at start and saving at close: the files' exact bytes, the rules of
// each setting, and the round trip through a restart.

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "crypt/PasswordCipher.h"
#include "platform/SjisText.h"
#include "tests/settings/IniFixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Gives the bytes a password file should hold for `password`: the cipher's encoding with the
// default IV and, unless a test passes another, the default key. Tests compare raw file contents
// with this instead of decoding them, so a change to the cipher or to its defaults shows up as a
// byte mismatch.
std::string Encoded(std::string_view password, std::string_view key = cipher::kDefaultPasswordKey) {
    return cipher::Encode(password, key, cipher::kDefaultPasswordIV);
}

TEST_F(IniTest, AFirstStartShowsTheResetStateAndItsSaveWritesEveryFile) {
    // Nothing is written to the directory before this start, so every field shows its reset value.
    Start();
    // `shown` records each message box the window raised, so an empty list means the start needed
    // no warning or error.
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(w().eSMTP->text(), "");
    EXPECT_FALSE(w().chkPBS->isChecked());
    EXPECT_EQ(w().cboInterval->currentText(), "10");
    EXPECT_EQ(w().JokenCount, 0);

    // The save writes every key in one fixed order with CR LF line ends, including keys with empty
    // values. The defaults it shows are POP3 on 995 with SSL/TLS, SMTP on 587 with STARTTLS and
    // authentication on, and SECRETSTORE=KEYRING.
    w().Save_Ini();
    EXPECT_EQ(dir_.Read("Vestrel.ini"),
              "[ENV]\r\nSMTP=\r\nPOP3=\r\nID=\r\nNAME=\r\nMAIL=\r\nPBS=\r\nSEND1=\r\nSEND2=\r\n"
              "SEND3=\r\nSEND4=\r\nSEND5=\r\nINTERVAL=10\r\nPOP3PORT=995\r\n"
              "POP3SECURITY=SSL/TLS\r\nAPOP=\r\nSMTPPORT=587\r\nSMTPSECURITY=STARTTLS\r\n"
              "SMTPAUTH=1\r\nSMTPAUTHSAME=1\r\nSMTPID=\r\nNOTIFYBY=BOTH\r\nCLOSETOTRAY=1\r\n"
              "HEALTHMAIL=\r\nAUTHMETHOD=PASSWORD\r\nOAUTHCLIENTID=\r\nOAUTHAUTHURL=\r\n"
              "OAUTHTOKENURL=\r\nOAUTHSCOPES=\r\nSECRETSTORE=KEYRING\r\n");
    // An empty POP3 password still produces a file, holding the encoding of the empty string.
    EXPECT_EQ(dir_.Read("pop3init"), Encoded(""));
    // Nothing to keep for SMTP yet: no file for its password.
    EXPECT_FALSE(dir_.Exists("smtpinit"));
    // The encoding of "" is 8 bytes long. An 8-byte file therefore means an empty password rather
    // than no file, and the parameterised cases below read it back that way.
    EXPECT_EQ(dir_.Read("pop3init").size(), 8u);
    // The job log, the condition list and the processed-key list are each created, even though
    // they have nothing in them.
    for (const char* name : {"JOBLOG.txt", "CONDITIONS.txt", "SENDLIST.txt"}) {
        EXPECT_TRUE(dir_.Exists(name)) << name;
        EXPECT_EQ(dir_.Read(name), "") << name;
    }
}

TEST_F(IniTest, MailSettingsComeBackAfterARestart) {
    Start();
    w().eSMTP->setText("smtp.example.jp");
    w().ePOP3->setText("pop.example.jp");
    w().eID->setText("taro");
    // A password with Kanji and a space checks the Shift_JIS conversion on the way into the file
    // and back out.
    w().ePassWord->setText(QStringLiteral("秘密 pass"));
    w().eName->setText(QStringLiteral("山田 太郎"));
    w().eMail->setText("taro@example.jp");
    w().chkPBS->setChecked(true);
    w().eSend2->setText("b@example.jp");
    // A full-width letter and a Kanji domain check that send addresses survive the same
    // conversion.
    w().eSend5->setText(QStringLiteral("ｅ@例.jp"));
    // findText returns -1 when the text is not offered, which would leave the box with no current
    // item. So "120" must stay one of the intervals.
    w().cboInterval->setCurrentIndex(w().cboInterval->findText("120"));
    // Only the POP3 security is chosen, not its port. After the restart the port is 110, so the
    // port follows the chosen security.
    w().cboPop3Security->setCurrentIndex(w().cboPop3Security->findText("STARTTLS"));
    w().chkApop->setChecked(true);
    w().cboSmtpSecurity->setCurrentIndex(w().cboSmtpSecurity->findText("SSL/TLS"));
    // A hand-typed SMTP port is kept as typed even though SSL/TLS is chosen, unlike the POP3 port
    // above.
    w().eSmtpPort->setText("2465");
    w().chkSmtpAuthSame->setChecked(false);
    w().eSmtpID->setText("taro-smtp");
    w().eSmtpPassWord->setText(QStringLiteral("送信 pass"));

    // Saves what the window holds, then starts again from the files in the same directory.
    CloseAndStart();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(w().eSMTP->text(), "smtp.example.jp");
    EXPECT_EQ(w().ePOP3->text(), "pop.example.jp");
    EXPECT_EQ(w().eID->text(), "taro");
    EXPECT_EQ(w().ePassWord->text(), QStringLiteral("秘密 pass"));
    EXPECT_EQ(w().eName->text(), QStringLiteral("山田 太郎"));
    EXPECT_EQ(w().eMail->text(), "taro@example.jp");
    EXPECT_TRUE(w().chkPBS->isChecked());
    // Send1 stays empty while Send2 and Send5 keep their text, so the five addresses are stored by
    // slot and not packed to the front.
    EXPECT_EQ(w().eSend1->text(), "");
    EXPECT_EQ(w().eSend2->text(), "b@example.jp");
    EXPECT_EQ(w().eSend5->text(), QStringLiteral("ｅ@例.jp"));
    EXPECT_EQ(w().cboInterval->currentText(), "120");
    // The file holds the encoding of the password's Shift_JIS bytes.
    EXPECT_EQ(dir_.Read("pop3init"), Encoded(Sjis("秘密 pass")));
    EXPECT_EQ(w().cboPop3Security->currentText(), "STARTTLS");
    EXPECT_EQ(w().ePop3Port->text(), "110");  // the usual port of STARTTLS
    EXPECT_TRUE(w().chkApop->isChecked());
    EXPECT_EQ(w().cboSmtpSecurity->currentText(), "SSL/TLS");
    EXPECT_EQ(w().eSmtpPort->text(), "2465");
    // SMTP authentication was never touched and stays on, which is its first-start default.
    EXPECT_TRUE(w().chkSmtpAuth->isChecked());
    EXPECT_FALSE(w().chkSmtpAuthSame->isChecked());
    EXPECT_EQ(w().eSmtpID->text(), "taro-smtp");
    EXPECT_EQ(w().eSmtpPassWord->text(), QStringLiteral("送信 pass"));
    // The SMTP password is kept like the POP3 one, in a file of its own.
    EXPECT_EQ(dir_.Read("smtpinit"), Encoded(Sjis("送信 pass")));
    // Neither password appears in the settings file; each one lives only in its own encoded file.
    EXPECT_THAT(dir_.Read("Vestrel.ini"), testing::Not(testing::HasSubstr("pass")));
}

TEST_F(IniTest, AnEditedSettingsFileKeepsItsOtherLinesAndGainsTheConnectionKeys) {
    // A hand-edited file contains a comment line, a lower-case section and key, a PBS value the
    // reader does not accept, and a second section after a blank line.
    dir_.Write("Vestrel.ini",
               "; settings of the mail watcher\r\n[env]\r\nsmtp=old\r\nPOP3PORT=1110\r\nPBS=yes\r\n"
               "\r\n[Other]\r\nA=1\r\n");
    Start();
    EXPECT_EQ(w().ePop3Port->text(), QStringLiteral("1110"));
    // With no POP3SECURITY key, the box shows the entry for no security, and the save writes it as
    // NONE rather than the SSL/TLS a first start gets.
    EXPECT_EQ(w().cboPop3Security->currentText(), QStringLiteral("なし"));
    // "yes" does not turn the box on, and the save below writes PBS with no value.
    EXPECT_FALSE(w().chkPBS->isChecked());
    w().eSMTP->setText("new");
    w().Save_Ini();
    // Keys already in the file are rewritten in place with upper-case names (smtp becomes SMTP)
    // and keep their order. Missing keys are appended at the end of [env], before the blank line.
    // The comment, the section's own spelling and [Other] stay as they were. Missing keys take the
    // values of a file without them: SMTP on 25 with no security or authentication, NOTIFYBY=MAIL,
    // CLOSETOTRAY off and SECRETSTORE=FILE.
    EXPECT_EQ(dir_.Read("Vestrel.ini"),
              "; settings of the mail watcher\r\n[env]\r\nSMTP=new\r\nPOP3PORT=1110\r\nPBS=\r\n"
              "POP3=\r\nID=\r\nNAME=\r\nMAIL=\r\nSEND1=\r\nSEND2=\r\nSEND3=\r\nSEND4=\r\nSEND5=\r\n"
              "INTERVAL=10\r\nPOP3SECURITY=NONE\r\nAPOP=\r\nSMTPPORT=25\r\nSMTPSECURITY=NONE\r\n"
              "SMTPAUTH=\r\nSMTPAUTHSAME=1\r\nSMTPID=\r\nNOTIFYBY=MAIL\r\nCLOSETOTRAY=\r\n"
              "HEALTHMAIL=\r\nAUTHMETHOD=PASSWORD\r\nOAUTHCLIENTID=\r\nOAUTHAUTHURL=\r\n"
              "OAUTHTOKENURL=\r\nOAUTHSCOPES=\r\nSECRETSTORE=FILE\r\n\r\n[Other]\r\nA=1\r\n");
}

// Bytes that are not Shift_JIS, and a character that code page 932 holds
// twice (0x87 0x90 and 0x81 0xE0 are both U+2252), stay as they were read
// when their field is not edited.
TEST_F(IniTest, UntouchedValuesAreSavedByteForByte) {
    const std::string odd = "\x87\x90 \xFD\xA0 x";
    dir_.Write("Vestrel.ini", "[ENV]\r\nNAME=" + odd + "\r\n");
    Start();
    w().Save_Ini();
    // Only the NAME line is compared, because the save adds every other key around it.
    EXPECT_THAT(dir_.Read("Vestrel.ini"), HasSubstr("\r\nNAME=" + odd + "\r\n"));
}

struct PasswordCase {
    const char* name;
    // The bytes written to pop3init before the start. An empty string leaves a zero-byte file,
    // which is different from having no file.
    std::string file;
    std::string password;  // what the window shows, Shift_JIS
    // Whether the start leaves pop3init in place.
    bool fileStays = true;
};

class PasswordFileTest : public IniTest, public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordFileTest, GivesThePasswordAndKeepsOrDeletesTheFile) {
    dir_.Write("pop3init", GetParam().file);
    Start();
    EXPECT_TRUE(shown.empty());
    const QString password = w().ePassWord->text();
    // The expected password is given in Shift_JIS, so it is converted before it is compared with
    // the edit box.
    EXPECT_EQ(password, sjis::ToUnicode(GetParam().password));
    EXPECT_EQ(dir_.Exists("pop3init"), GetParam().fileStays);
    if (GetParam().fileStays) {
        // A file the start keeps is not rewritten by it.
        EXPECT_EQ(dir_.Read("pop3init"), GetParam().file);
    }
    // Whatever bytes the file gave, the close can store them and the next
    // start shows them again.
    ASSERT_NO_THROW(CloseAndStart());
    // The second start is compared with what the first start showed, not with the case's bytes, so
    // the round trip is checked even for bytes decoded with a foreign key.
    EXPECT_EQ(w().ePassWord->text(), password);
}

// A zero-byte file and the 8-byte encoding of "" both give an empty password, and the file stays.
// A stored password is shown. Thirteen bytes are not accepted, so the password is empty and the
// file is deleted. A file encoded with another key is decoded with the default one; its expected
// bytes are computed with Decode rather than written out.
INSTANTIATE_TEST_SUITE_P(
    PasswordFile, PasswordFileTest,
    testing::Values(PasswordCase{"Empty", "", ""},
                    PasswordCase{"EmptyPasswordIsEightBytes", Encoded(""), ""},
                    PasswordCase{"Stored", Encoded("secret"), "secret"},
                    PasswordCase{"ThirteenBytesAreDeleted", std::string(13, 'x'), "", false},
                    PasswordCase{
                        "OtherKeyDecodesIntoOtherBytes", Encoded("secret!", "another key"),
                        cipher::Decode(Encoded("secret!", "another key"),
                                       cipher::kDefaultPasswordKey, cipher::kDefaultPasswordIV)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniTest, AnUnusablePasswordIvIsReportedAndTheFileKept) {
    // "a1b2" is not a usable IV, so the start cannot decode pop3init.
    dir_.Write("Vestrel.ini", "[ENV]\r\nPasswordIV=a1b2\r\n");
    dir_.Write("pop3init", Encoded("secret"));
    Start();
    // Exactly one message box appears, an error whose text names the key.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("エラー"));
    EXPECT_THAT(shown[0].text.toStdString(), HasSubstr("PasswordIV"));
    // The field stays empty rather than showing bytes decoded with an unusable IV.
    EXPECT_EQ(w().ePassWord->text(), "");

    // With the field untouched, the save rewrites neither the password file nor the IV line, so
    // the stored password outlives the bad setting.
    w().Save_Ini();
    EXPECT_EQ(dir_.Read("pop3init"), Encoded("secret"));
    EXPECT_THAT(dir_.Read("Vestrel.ini"), HasSubstr("PasswordIV=a1b2\r\n"));

    // A password typed now cannot be stored: the save says why.
    w().ePassWord->setText("typed");
    // The save throws instead of writing a password it could not read back, and the file keeps its
    // earlier bytes.
    try {
        w().Save_Ini();
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("PasswordIV"));
    }
    EXPECT_EQ(dir_.Read("pop3init"), Encoded("secret"));
}

TEST_F(IniTest, ConditionLinesFillAtMostTenRows) {
    std::string file;
    // Twelve lines are offered, but only ten rows fill; the last two lines are ignored.
    for (int i = 1; i <= 12; ++i) {
        // Each line has five tab-separated Shift_JIS fields: the keyword, a mark, two empty fields
        // and the notification.
        file += "kw" + std::to_string(i) + "\t" + Sjis("●") + "\t\t\t" + Sjis("通知") + "\r\n";
    }
    dir_.Write("CONDITIONS.txt", file);
    Start();
    EXPECT_EQ(w().JokenCount, 10);
    // Cells takes the column first and then the row. Rows count from 1, so the tenth line is row
    // 10.
    EXPECT_EQ(w().sgeJokenItiran->Cells(0, 10), "kw10");
    EXPECT_EQ(w().sgeJokenItiran->Cells(1, 10), QStringLiteral("●"));
    EXPECT_EQ(w().sgeJokenItiran->Cells(4, 10), QStringLiteral("通知"));
}

TEST_F(IniTest, ConditionsAreSavedUpToTheFirstEmptyKeyword) {
    // Splitting on \n or \r\n gives four lines: seven fields, "only", an empty line and "after".
    // The count is 4 because the empty line and "after" are rows too.
    dir_.Write("CONDITIONS.txt", "a\tb\tc\td\te\tf\tg\nonly\r\n\r\nafter\r\n");
    Start();
    EXPECT_EQ(w().JokenCount, 4);
    EXPECT_EQ(w().sgeJokenItiran->Cells(4, 1), "e");
    EXPECT_EQ(w().sgeJokenItiran->Cells(0, 2), "only");
    EXPECT_EQ(w().sgeJokenItiran->Cells(1, 2), "");
    // The save stops at row 3, whose keyword is empty, so "after" is not written. The first row
    // keeps six fields and drops g, and "only" is padded to five fields with four tabs.
    w().Save_Ini();
    // The sixth field names the mailbox a row is limited to, and stays.
    EXPECT_EQ(dir_.Read("CONDITIONS.txt"), "a\tb\tc\td\te\tf\r\nonly\t\t\t\t\r\n");
}

TEST_F(IniTest, NoConditionsGiveAnEmptyFileAndNoRows) {
    // One row is loaded, then its five cells and the count are cleared by hand.
    dir_.Write("CONDITIONS.txt", "kw\t\t\t\t\r\n");
    Start();
    for (int col = 0; col < 5; ++col) {
        w().sgeJokenItiran->setCells(col, 1, QString());
    }
    w().JokenCount = 0;
    CloseAndStart();
    // With no rows, the close writes a zero-byte file, and the next start reads no rows from it.
    EXPECT_EQ(dir_.Read("CONDITIONS.txt"), "");
    EXPECT_EQ(w().JokenCount, 0);
}

TEST_F(IniTest, TheJobLogKeepsItsLines) {
    // The lines end in CR LF, a lone CR and a lone LF, and the last line is Shift_JIS.
    dir_.Write("JOBLOG.txt", "one\r\ntwo\rthree\n" + Sjis("通知しました") + "\r\n");
    Start();
    // The box shows the lines in Unicode, joined by \n, with no trailing break.
    EXPECT_EQ(w().reLog->toPlainText(), QStringLiteral("one\ntwo\nthree\n通知しました"));
    w().MakeLog(Sjis("新しい行"));
    w().Save_Ini();
    const std::string log = dir_.Read("JOBLOG.txt");
    // The save ends every old line with CR LF and keeps them first, so mixed breaks come out
    // uniform.
    EXPECT_THAT(log,
                testing::StartsWith("one\r\ntwo\r\nthree\r\n" + Sjis("通知しました") + "\r\n"));
    // MakeLog takes Shift_JIS text and appends a line that ends in "]" right after that text.
    EXPECT_THAT(log, testing::EndsWith(Sjis("新しい行") + "]\r\n"));

    // Clearing the log and saving leaves a zero-byte file, not a missing one.
    w().bLogClearClick();
    w().Save_Ini();
    EXPECT_EQ(dir_.Read("JOBLOG.txt"), "");
}

TEST_F(IniTest, ProcessedKeysAreKeptInOrderWithDuplicates) {
    const std::string key = "20261215090000" + Sjis("件名");
    // The keys end in CR LF, LF and a final lone CR, and the duplicate "b" is kept.
    dir_.Write("SENDLIST.txt", key + "\r\nb\nb\r");
    Start();
    const auto& list = w().watch().SendList();
    EXPECT_THAT(std::vector<std::string>(list.begin(), list.end()), ElementsAre(key, "b", "b"));
    // A key appended after the start is saved after the loaded ones.
    w().watch().SendList().Append("c");
    w().Save_Ini();
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), key + "\r\nb\r\nb\r\nc\r\n");
}

// A file written by another program may end without a line break: its last
// key still counts, and the save ends it with CR LF.
TEST_F(IniTest, ALastKeyWithoutLineBreakCounts) {
    const std::string key = "20261215090000" + Sjis("件名");
    dir_.Write("SENDLIST.txt", "20261215080000a\r\n" + key);
    Start();
    const auto& list = w().watch().SendList();
    EXPECT_THAT(std::vector<std::string>(list.begin(), list.end()),
                ElementsAre("20261215080000a", key));
    w().Save_Ini();
    // The last key, which had no line break, gains CR LF.
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), "20261215080000a\r\n" + key + "\r\n");
}

class SendListWarningTest : public IniTest, public testing::WithParamInterface<int> {};

TEST_P(SendListWarningTest, WarnsOnlyAboveFiveThousandKeys) {
    std::string file;
    for (int i = 0; i < GetParam(); ++i) {
        file += "2026121500000" + std::to_string(i) + "\r\n";
    }
    dir_.Write("SENDLIST.txt", file);
    Start();
    // Every key is loaded, whether or not the warning shows.
    EXPECT_EQ(w().watch().SendList().Size(), static_cast<std::size_t>(GetParam()));
    // 5000 is the largest count that passes without a message.
    if (GetParam() <= 5000) {
        EXPECT_TRUE(shown.empty());
        return;
    }
    ASSERT_EQ(shown.size(), 1u);
    // A plain notice with one OK button; its lines are broken with lone CRs.
    EXPECT_EQ(shown[0].caption, QStringLiteral("オルベリン"));
    EXPECT_EQ(shown[0].icon, msgbox::Icon::None);
    EXPECT_EQ(shown[0].buttons, QStringList{msgbox::kOk});
    EXPECT_EQ(shown[0].text,
              QStringLiteral("処理済情報が5000件を超えています.\r"
                             "レスポンスに影響しますので、通常のメーラーでメールの受信を行い\r"
                             "初期化することをお勧めします."));
}

// The two counts on either side of the limit.
INSTANTIATE_TEST_SUITE_P(SendList, SendListWarningTest, testing::Values(5000, 5001));

// The question b2Click asks before removing the processed keys.
const QString kInitialiseQuestion = QStringLiteral(
    "処理済情報を削除します.\r"
    "条件に一致する処理済のメールがサーバーに残っている場合\r"
    "再度、通知または転送の対象となります.");

// The work still to do for handled messages and those not yet handled.
const char kDeleteList[] = "a\r\n";
// One copy-list entry of four tab-separated fields.
const char kCopyList[] = "sent\tc\tnotify 1 c\tto@example.jp\r\n";

TEST_F(IniTest, InitialisingAnsweredNoChangesNothing) {
    dir_.Write("SENDLIST.txt", "a\r\nb\r\n");
    dir_.Write("DELETELIST.txt", kDeleteList);
    dir_.Write("COPYLIST.txt", kCopyList);
    Start();
    // `answer` is the reply the message boxes give. With No, nothing is removed.
    answer = msgbox::kNo;
    w().b2Click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(shown[0].text, kInitialiseQuestion);
    // Neither the list in memory nor any of the three files changes.
    EXPECT_EQ(w().watch().SendList().Size(), 2u);
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), "a\r\nb\r\n");
    EXPECT_EQ(dir_.Read("DELETELIST.txt"), kDeleteList);
    EXPECT_EQ(dir_.Read("COPYLIST.txt"), kCopyList);
}

TEST_F(IniTest, InitialisingAnsweredYesEmptiesTheListsAndTheirFiles) {
    dir_.Write("SENDLIST.txt", "a\r\nb\r\n");
    dir_.Write("DELETELIST.txt", kDeleteList);
    dir_.Write("COPYLIST.txt", kCopyList);
    Start();
    // `answer` keeps the value the fixture gives it, and that reply lets the initialisation go
    // ahead.
    w().b2Click();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, kInitialiseQuestion);
    EXPECT_EQ(shown[1].text, QStringLiteral("初期化完了"));
    EXPECT_EQ(shown[1].caption, QStringLiteral("オルベリン"));
    EXPECT_EQ(shown[1].icon, msgbox::Icon::None);
    EXPECT_TRUE(w().watch().SendList().Empty());
    // The processed-key file remains but is emptied, and the other two files are emptied as well.
    EXPECT_TRUE(dir_.Exists("SENDLIST.txt"));
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), "");
    EXPECT_EQ(dir_.Read("DELETELIST.txt"), "");
    EXPECT_EQ(dir_.Read("COPYLIST.txt"), "");
}

// A line break in a value would end its line and start another key. The edit
// box keeps a line break that is set in it, so the save must refuse it.
TEST_F(IniTest, AValueThatWouldBreakItsLineStopsTheSaveAndLeavesTheFile) {
    Start();
    // A first save gives the bytes that the refused save must leave alone.
    w().Save_Ini();
    const std::string before = dir_.Read("Vestrel.ini");
    w().eSMTP->setText(QStringLiteral("host\nPBS=1"));
    // The edit box really holds the LF, so the refusal comes from the save, not the widget.
    ASSERT_TRUE(w().eSMTP->text().contains(QChar('\n')));
    // The save throws std::invalid_argument naming the key, and the file is unchanged, so the
    // check runs before any byte is written.
    try {
        w().Save_Ini();
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_THAT(error.what(), HasSubstr("SMTP"));
    }
    EXPECT_EQ(dir_.Read("Vestrel.ini"), before);
}

}  // namespace
