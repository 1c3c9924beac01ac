// Unique ids, headers and pipelined runs against the Dovecot of the
// mail_servers fixture, which lists PIPELINING, UIDL and TOP. Each test has
// its own mailbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mail/MailError.h"
#include "mail/Pop3Client.h"
#include "tests/mail/message_summary.h"
#include "tests/servers/MailServers.h"

namespace mail {
namespace {

using mailtest::MailServers;
using test::ExpectedSummary;
using test::Summary;
using Fetch = Pop3Client::Fetch;

class Pop3LiveRun : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
    }
    // Through the recording proxy, so that a test can read what was sent.
    void Configure(Pop3Client& client, const std::string& user) const {
        client.settings.host = servers_.pop3Host;
        client.settings.port = servers_.pop3RecordingPort;
        client.settings.username = user;
        client.settings.password = servers_.pop3Password;
        client.settings.options.readTimeoutMs = 10'000;
    }
    // Dovecot expunges once it has read QUIT, and the proxy passes its reply
    // on: waits until the mailbox holds `count` messages.
    std::vector<std::string> WaitForMailbox(const std::string& user, std::size_t count) const {
        std::vector<std::string> left;
        for (int i = 0; i < 400; ++i) {
            left = servers_.MailboxMessages(user);
            if (left.size() == count) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return left;
    }

    MailServers servers_ = MailServers::FromEnvironment();
};

// Message i of a seeded run: every seventh a Japanese mail with a base64
// body, every fifth a multipart one with an attachment, the others plain
// with a line that is dot-stuffed on the wire.
std::string RunMessage(int i) {
    const std::string n = std::to_string(i);
    const std::string head = "From: Sender " + n + " <s" + n + "@example.jp>\r\n" +
                             "Date: Tue, 5 Mar 2024 0" + std::to_string(i % 10) +
                             ":15:00 +0000\r\n";
    if (i % 7 == 0) {
        return head + "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= " + n +
               "\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\nGyRCJUYlOSVIGyhC\r\n";
    }
    if (i % 5 == 0) {
        return head + "Subject: attachment " + n +
               "\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
               "Content-Type: text/plain\r\n\r\n.text of " +
               n +
               "\r\n--b\r\nContent-Type: application/octet-stream; name=a.bin\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\nQVRUQUNITUVOVA==\r\n--b--\r\n";
    }
    return head + "Subject: message " + n + "\r\n\r\nfirst line of " + n +
           "\r\n.a line that begins with a dot\r\n" + std::string(200 * (i % 4), 'x') +
           "\r\nlast line\r\n";
}

TEST_F(Pop3LiveRun, UniqueIdsAreStableAcrossSessionsAndFollowTheirMessages) {
    const std::string user = MailServers::UniqueName("uidl");
    for (int i = 1; i <= 3; ++i) {
        servers_.Seed(user, RunMessage(i));
    }
    Pop3Client client;
    Configure(client, user);
    client.Connect();
    ASSERT_TRUE(client.Capabilities().uidl);
    const auto first = client.ListUniqueIds();
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 3U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((*first)[i].number, i + 1);
    }
    EXPECT_NE((*first)[0].id, (*first)[1].id);
    EXPECT_NE((*first)[1].id, (*first)[2].id);
    client.Disconnect();

    client.Connect();
    EXPECT_EQ(client.ListUniqueIds(), first);
    client.Delete(2);
    client.Disconnect();
    ASSERT_EQ(WaitForMailbox(user, 2).size(), 2U);

    // Message 3 is number 2 now, under the id it had.
    client.Connect();
    EXPECT_EQ(client.ListUniqueIds(),
              (std::vector<UniqueId>{{1, (*first)[0].id}, {2, (*first)[2].id}}));
    EXPECT_EQ(Summary(client.TryRetrieve(2)), ExpectedSummary(RunMessage(3), false));
    client.Disconnect();
}

TEST_F(Pop3LiveRun, TopGivesOnlyTheHeader) {
    const std::string user = MailServers::UniqueName("top");
    for (int i = 1; i <= 5; ++i) {
        servers_.Seed(user, RunMessage(i));
    }
    Pop3Client client;
    Configure(client, user);
    client.Connect();
    ASSERT_TRUE(client.Capabilities().top);
    for (int i = 1; i <= 5; ++i) {
        const auto header = client.TryRetrieveHeaders(i);
        ASSERT_TRUE(header.has_value()) << i;
        EXPECT_EQ(Summary(header), ExpectedSummary(RunMessage(i), true)) << i;
        EXPECT_TRUE(header->parts.empty() && header->bodyLines.empty()) << i;
    }
    EXPECT_EQ(client.TryRetrieveHeaders(6), std::nullopt);
    // The connection is still in step: the whole message follows.
    EXPECT_EQ(Summary(client.TryRetrieve(1)), ExpectedSummary(RunMessage(1), false));
    client.Disconnect();
    // The proxy has each command before its reply reaches us.
    auto sent = servers_.RecordedCommands(user);
    const auto top = std::find(sent.begin(), sent.end(), "TOP 1 0");
    sent.erase(sent.begin(), top);
    sent.resize(std::min<std::size_t>(sent.size(), 7));
    EXPECT_EQ(sent, (std::vector<std::string>{"TOP 1 0", "TOP 2 0", "TOP 3 0", "TOP 4 0", "TOP 5 0",
                                              "TOP 6 0", "RETR 1"}));
}

constexpr int kRun = 50;

TEST_F(Pop3LiveRun, PipelinedRunRetrievesEveryMessageAndDeletesOnQuit) {
    const std::string user = MailServers::UniqueName("run");
    std::vector<int> numbers;
    for (int i = 1; i <= kRun; ++i) {
        servers_.Seed(user, RunMessage(i));
        numbers.push_back(i);
    }
    Pop3Client client;
    Configure(client, user);
    client.Connect();
    ASSERT_TRUE(client.Capabilities().pipelining);
    servers_.ForgetRecordedCommands(user);

    // Headers of all, then every message whole, deleting the even ones on
    // the way.
    client.PlanRetrievals(numbers, Fetch::HeadersOnly);
    for (const int i : numbers) {
        EXPECT_EQ(Summary(client.TryRetrieveHeaders(i)), ExpectedSummary(RunMessage(i), true)) << i;
    }
    client.PlanRetrievals(numbers, Fetch::Whole);
    for (const int i : numbers) {
        EXPECT_EQ(Summary(client.TryRetrieve(i)), ExpectedSummary(RunMessage(i), false)) << i;
        if (i % 2 == 0) {
            client.Delete(i);
        }
    }
    client.Disconnect();
    // The expunge follows QUIT, which the proxy wrote down before it passed on.
    const auto left = WaitForMailbox(user, kRun / 2);
    ASSERT_EQ(left.size(), static_cast<std::size_t>(kRun / 2));
    for (std::size_t k = 0; k < left.size(); ++k) {
        EXPECT_EQ(left[k], RunMessage(static_cast<int>(2 * k + 1))) << k;
    }

    std::vector<std::string> expected;
    for (const int i : numbers) {
        expected.push_back("TOP " + std::to_string(i) + " 0");
    }
    for (const int i : numbers) {
        expected.push_back("RETR " + std::to_string(i));
    }
    const auto sent = servers_.RecordedCommands(user);
    // Every command once, TOPs and RETRs in order, then QUIT last.
    std::vector<std::string> retrievals;
    int deletes = 0;
    for (const auto& line : sent) {
        if (line.starts_with("DELE ")) {
            ++deletes;
        } else if (line != "QUIT") {
            retrievals.push_back(line);
        }
    }
    EXPECT_EQ(retrievals, expected);
    EXPECT_EQ(deletes, kRun / 2);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "QUIT");
}

// TLS keeps decrypted bytes of the next replies while one is read.
TEST_F(Pop3LiveRun, PipelinedRunOverTlsRetrievesEveryMessage) {
    const std::string user = MailServers::UniqueName("tlsrun");
    std::vector<int> numbers;
    for (int i = 1; i <= kRun; ++i) {
        servers_.Seed(user, RunMessage(i));
        numbers.push_back(i);
    }
    Pop3Client client;
    Configure(client, user);
    client.settings.host = "localhost";
    client.settings.port = servers_.pop3sPort;
    client.settings.security = Pop3Security::SslTls;
    client.settings.tls.caFile = servers_.testCaFile.string();
    client.Connect();
    ASSERT_TRUE(client.Capabilities().pipelining);
    client.PlanRetrievals(numbers, Fetch::Whole);
    for (const int i : numbers) {
        EXPECT_EQ(Summary(client.TryRetrieve(i)), ExpectedSummary(RunMessage(i), false)) << i;
    }
    EXPECT_EQ(client.CheckMessages(), kRun);
    client.Disconnect();
}

TEST_F(Pop3LiveRun, RefusedDeleInsideARunCommitsNothing) {
    const std::string user = MailServers::UniqueName("dele");
    for (int i = 1; i <= 4; ++i) {
        servers_.Seed(user, RunMessage(i));
    }
    Pop3Client client;
    Configure(client, user);
    client.Connect();
    client.PlanRetrievals({1, 2, 3, 4}, Fetch::Whole);
    (void)client.TryRetrieve(1);
    client.Delete(1);
    client.Delete(1);  // already marked: Dovecot refuses it
    (void)client.TryRetrieve(2);
    client.Delete(2);
    try {
        client.Disconnect();
        ADD_FAILURE() << "no error";
    } catch (const MailError& e) {
        EXPECT_TRUE(
            std::string(e.what()).starts_with("POP3 DELEに失敗しました　サーバーの応答:-ERR"))
            << e.what();
        EXPECT_TRUE(e.serverReply().starts_with("-ERR")) << e.serverReply();
    }
    EXPECT_FALSE(client.Connected());
    const auto sent = servers_.RecordedCommands(user);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "QUIT"), 0);
    // Nothing expunged: a new session sees all four.
    client.Connect();
    EXPECT_EQ(client.CheckMessages(), 4);
    client.Disconnect();
}

}  // namespace
}  // namespace mail
