// A working directory of one mailbox, as the version before several
// mailboxes wrote it: opened and closed again, every file keeps its bytes
// and nothing is added; its checks name no mailbox.

#include <QComboBox>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crypt/PasswordCipher.h"
#include "tests/pass/MailboxesFixture.h"
#include "tests/pass/RawMail.h"

namespace {

namespace fs = std::filesystem;

// Builds on the mailboxes fixture but replaces its window with one opened on files laid out as a
// one-mailbox directory; the last check compares Snapshot of root_ with OldFiles, so any file
// rewritten or added fails it.
class OldDirectoryTest : public MailboxesTest {
protected:
    // The window of the fixture goes; the old files come, and a window on them.
    void SetUp() override {
        MailboxesTest::SetUp();
        // The fixture's window is dropped before the files are written, so the only window that
        // reads them is the one Open makes afterwards.
        window_.reset();
        // The directory must start empty; otherwise the byte-for-byte comparison at the end would
        // also see files this fixture did not write.
        ASSERT_TRUE(Snapshot(root_).empty());
        for (const auto& [name, bytes] : OldFiles()) {
            std::ofstream(root_ / name, std::ios::binary) << bytes;
            fs::permissions(root_ / name, fs::perms::owner_read | fs::perms::owner_write);
        }
        Open();
    }
    void Open() {
        window_ = std::make_unique<TfrmVestrelMain>();
        window_->show();
    }

    // Built anew on each call from the fixture's servers and user, so SetUp and the final
    // comparison see the same bytes; the password file is encoded with the default key and IV, and
    // the Japanese text goes through Sjis as the files hold it.
    [[nodiscard]] Tree OldFiles() const {
        const std::string send = Address("to");
        return {
            {"Vestrel.ini",
             "[ENV]\r\nSMTP=" + servers_.smtpHost + "\r\nPOP3=" + servers_.pop3Host +
                 "\r\nID=" + user_ + "\r\nNAME=" + Sjis("山田 太郎") +
                 "\r\nMAIL=watch@example.jp\r\nPBS=\r\nSEND1=" + send +
                 "\r\nSEND2=\r\nSEND3=\r\nSEND4=\r\nSEND5=\r\nINTERVAL=10\r\nPOP3PORT=" +
                 std::to_string(servers_.pop3Port) +
                 "\r\nPOP3SECURITY=NONE\r\nAPOP=\r\nSMTPPORT=" + std::to_string(servers_.smtpPort) +
                 "\r\nSMTPSECURITY=NONE\r\nSMTPAUTH=\r\nSMTPAUTHSAME=1\r\nSMTPID=\r\n"
                 "NOTIFYBY=MAIL\r\nCLOSETOTRAY=\r\nHEALTHMAIL=\r\nAUTHMETHOD=PASSWORD\r\n"
                 "OAUTHCLIENTID=\r\nOAUTHAUTHURL=\r\nOAUTHTOKENURL=\r\nOAUTHSCOPES=\r\n"
                 "SECRETSTORE=FILE\r\n"},
            {"pop3init", cipher::Encode(servers_.pop3Password, cipher::kDefaultPasswordKey,
                                        cipher::kDefaultPasswordIV)},
            {"SENDLIST.txt", "20260301080000older mail\r\n"},
            {"EXAMINED.txt", "basis 3f2a9c01d4e5b678\r\n1.1772318000\r\n"},
            {"CONDITIONS.txt", Sjis("plain\t●\t\t\t通知\r\nolder\t●\t\t\t通知\r\n")},
            {"JOBLOG.txt", Sjis("26/03/01 08:00:05 [通知しました　件名:older mail 差出人:"
                                "sender@example.jp ｷｰﾜｰﾄﾞ:older]\r\n")},
        };
    }

    const fs::path root_ = dir_.path().toStdString();
};

TEST_F(OldDirectoryTest, OpensAndClosesByteForByteAndItsChecksNameNoMailbox) {
    // The text after << is built only when the expectation fails, so front() is reached only when
    // shown holds a box.
    EXPECT_TRUE(shown.empty()) << shown.front().text.toStdString();
    EXPECT_EQ(w().MailboxCount(), 1u);
    EXPECT_TRUE(w().cboJokenMailbox->isHidden()) << "no choice of mailbox for a row";
    // Opening and closing may change nothing on disk: every file must still equal what OldFiles
    // wrote.
    ASSERT_TRUE(w().close());
    EXPECT_EQ(Snapshot(root_), OldFiles());

    // A second window on the same files runs one pass; the seeded mail matches the plain
    // condition, and its log line follows the old job log's line, neither naming a mailbox.
    Open();
    Seed(RawMail{}.Text());
    EXPECT_FALSE(Pass().failed);
    EXPECT_EQ(LogTexts(),
              (std::vector<std::string>{
                  Sjis("通知しました　件名:older mail 差出人:sender@example.jp ｷｰﾜｰﾄﾞ:older"),
                  Sjis("通知しました　件名:plain subject 差出人:sender@example.jp ｷｰﾜｰﾄﾞ:plain"),
              }));
}

}  // namespace
