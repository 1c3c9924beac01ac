// A mailbox holding a message with one line of several megabytes: the pass
// reads it like any other message, goes on to the next one in the same pass,
// and the next pass passes over it without failing.

#include "tests/pass/PassFixture.h"
#include "tests/pass/RawMail.h"

namespace {

const char* const kDelete = "削除";

std::string DeletedLog(const std::string& subject, const std::string& sender,
                       const std::string& keyword) {
    return Sjis("削除しました　件名:") + subject + Sjis(" 差出人:") + sender + Sjis(" ｷｰﾜｰﾄﾞ:") +
           keyword;
}

using PassLongLineTest = PassTest;

TEST_F(PassLongLineTest, FiveMebibyteLineIsReadAndTheMessageAfterItActedOnInOnePass) {
    RawMail longLine;
    longLine.subject = "Subject: log dump\r\n";
    longLine.body = "start\r\n" + std::string(std::size_t{5} << 20, 'x') + "needle\r\n";
    RawMail matching;
    matching.subject = "Subject: invoice\r\n";
    Seed(longLine.Text());
    Seed(matching.Text());
    AddCondition("invoice", kSubject, kDelete);

    Pass();
    const std::vector<std::string> deletedInvoice = {
        DeletedLog("invoice", "sender@example.jp", "invoice")};
    EXPECT_EQ(LogTexts(), deletedInvoice);
    const auto left = LeftInMailbox(1);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].find("Subject: log dump"), std::string::npos);

    Pass();  // the long message again, unmatched: nothing logged, no failure
    EXPECT_EQ(LogTexts(), deletedInvoice);

    // The keyword at the very end of the long line is found.
    AddCondition("needle", kBody, kDelete);
    Pass();
    EXPECT_EQ(LogTexts().size(), 2u);
    EXPECT_EQ(LogTexts().back(), DeletedLog("log dump", "sender@example.jp", "needle"));
    EXPECT_TRUE(LeftInMailbox(0).empty());
}

}  // namespace
