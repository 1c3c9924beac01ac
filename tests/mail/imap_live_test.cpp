// The IMAP client against the fixture's Dovecot: each way of securing the
// connection, an OAuth2 token, fetches that leave no \Seen, deletion into
// the trash folder, the n:* quirk of a real server and IDLE woken by a
// delivery. Each test has a mailbox of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mail/ImapClient.h"
#include "mail/MailError.h"
#include "mail/TokenRefused.h"
#include "tests/servers/MailServers.h"

namespace mail {
namespace {

using mailtest::MailServers;

// A function-local static: built from the environment on the first call and shared by every test
// after it.
const MailServers& Servers() {
    static const MailServers servers = MailServers::FromEnvironment();
    return servers;
}

std::string Mail(const std::string& subject) {
    // CRLF lines and a blank line before the body; the subject is used in the Message-ID too, so
    // each seeded message differs. Its size() is also the expected fetched size.
    return "From: Taro <taro@example.jp>\r\nTo: joe@example.jp\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject + "@example.jp>\r\n\r\nbody of " + subject + "\r\n";
}

// The host and password come from the pop3 fields. Only SslTls uses the imaps port, while StartTls
// and None share the plain port.
void Configure(ImapClient& client, const std::string& user,
               ImapSecurity security = ImapSecurity::SslTls) {
    client.settings.host = Servers().pop3Host;
    client.settings.port =
        security == ImapSecurity::SslTls ? Servers().imapsPort : Servers().imapPort;
    client.settings.security = security;
    client.settings.tls.caFile = Servers().testCaFile.string();
    client.settings.username = user;
    client.settings.password = Servers().pop3Password;
    client.settings.options.readTimeoutMs = 10'000;
}

bool HasSeen(const std::optional<std::vector<std::string>>& flags) {
    // nullopt counts as no \Seen; callers that need flags to exist check that first.
    return flags && std::find(flags->begin(), flags->end(), "\\Seen") != flags->end();
}

class ImapSecurityLive : public ::testing::TestWithParam<ImapSecurity> {};

TEST_P(ImapSecurityLive, LogsInAndSelects) {
    const std::string user = MailServers::UniqueName("imap-security");
    Servers().Seed(user, Mail("one"));
    ImapClient client;
    Configure(client, user, GetParam());
    client.Connect();
    // Capabilities() is read after Connect, which includes the login.
    EXPECT_TRUE(client.Capabilities().Has("IDLE"));
    EXPECT_TRUE(client.Capabilities().Has("MOVE"));
    EXPECT_FALSE(client.Capabilities().Has("STARTTLS")) << "listed after the login: inside TLS";
    const ImapMailbox box = client.Select();
    EXPECT_EQ(box.exists, 1U);
    // UIDVALIDITY is checked only as non-zero; its value is the server's choice.
    EXPECT_NE(box.uidValidity, 0U);
    client.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Dovecot, ImapSecurityLive,
                         ::testing::Values(ImapSecurity::SslTls, ImapSecurity::StartTls,
                                           ImapSecurity::None),
                         [](const auto& info) {
                             // Names for the three values; any other value would be named "None".
                             return std::string(info.param == ImapSecurity::SslTls     ? "SslTls"
                                                : info.param == ImapSecurity::StartTls ? "StartTls"
                                                                                       : "None");
                         });

TEST(ImapLive, SignsInWithAnAccessTokenAndARevokedOneIsRefused) {
    const std::string user = MailServers::UniqueName("imap-oauth");
    const auto tokens = Servers().OAuth().Issue(user);
    ASSERT_EQ(tokens.status, 200);
    ImapClient client;
    Configure(client, user);
    // The password is cleared, so the login can succeed only with the token.
    client.settings.password.clear();
    client.settings.accessToken = tokens.accessToken;
    client.Connect();
    EXPECT_EQ(client.Select().exists, 0U);
    client.Disconnect();
    // After the revoke, the same settings must fail at the next Connect.
    ASSERT_TRUE(Servers().OAuth().Revoke(tokens.accessToken));
    try {
        client.Connect();
        ADD_FAILURE() << "signed in with a revoked token";
    } catch (const TokenRefused& error) {
        // The token itself must not appear in the error text.
        EXPECT_EQ(std::string(error.what()).find(tokens.accessToken), std::string::npos);
    }
    EXPECT_FALSE(client.Connected());
}

TEST(ImapLive, FetchesLeaveNoSeenFlag) {
    const std::string user = MailServers::UniqueName("imap-peek");
    Servers().Seed(user, Mail("first"));
    Servers().Seed(user, Mail("second"));
    ImapClient client;
    Configure(client, user);
    client.Connect();
    (void)client.Select();
    // 0 asks for every UID, since every UID is above 0.
    const auto uids = client.SearchNewUids(0);
    ASSERT_EQ(uids.size(), 2U);
    const auto headers = client.FetchHeaders(uids);
    ASSERT_EQ(headers.size(), 2U);
    EXPECT_EQ(headers[0].message.subject, "first");
    EXPECT_EQ(headers[1].message.SenderText(), "Taro <taro@example.jp>");
    // The size equals the bytes seeded, as Mail builds them again here.
    EXPECT_EQ(headers[1].size, Mail("second").size());
    const auto message = client.FetchMessage(uids[1]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message.bodyLines, (std::vector<std::string>{"body of second"}));
    // FetchRaw returns the stored bytes unchanged.
    EXPECT_EQ(client.FetchRaw(uids[0]), Mail("first"));
    client.Disconnect();
    // Asked in a session of its own: what the server keeps, not what it told us.
    ImapClient other;
    Configure(other, user, ImapSecurity::StartTls);
    other.Connect();
    (void)other.Select("INBOX", ImapMode::ReadOnly);
    for (const auto uid : uids) {
        const auto flags = other.FetchFlags(uid);
        ASSERT_TRUE(flags) << uid;
        EXPECT_FALSE(HasSeen(flags)) << uid;
    }
    other.Disconnect();
}

TEST(ImapLive, DeleteMovesIntoTheTrash) {
    const std::string user = MailServers::UniqueName("imap-trash");
    Servers().Seed(user, Mail("keep"));
    Servers().Seed(user, Mail("gone"));
    ImapClient client;
    Configure(client, user);
    client.Connect();
    (void)client.Select();
    // Found by the server's trash attribute; the fixture's folder is named "Trash".
    EXPECT_EQ(client.TrashFolder(), "Trash");
    const auto uids = client.SearchNewUids(0);
    ASSERT_EQ(uids.size(), 2U);
    EXPECT_EQ(client.Delete(uids[1]), ImapDeletion::Moved);
    // Only the first UID is left after the move.
    EXPECT_EQ(client.SearchNewUids(0), (std::vector<std::uint32_t>{uids[0]}));
    // The count drops to 1 without a new SELECT, from the server's answer to the move.
    EXPECT_EQ(client.Mailbox().exists, 1U);
    // Read-only, so the fetches below cannot mark the moved message.
    const ImapMailbox trash = client.Select("Trash", ImapMode::ReadOnly);
    EXPECT_EQ(trash.exists, 1U);
    const auto moved = client.FetchHeaders(client.SearchNewUids(0));
    ASSERT_EQ(moved.size(), 1U);
    EXPECT_EQ(moved[0].message.subject, "gone");
    // Moving it did not mark it as seen.
    EXPECT_FALSE(HasSeen(client.FetchFlags(moved[0].uid)));
    client.Disconnect();
}

// A later session asks only past the last UID it saw; Dovecot answers n:*
// with the last message when nothing is newer, and the client drops it.
TEST(ImapLive, NewUidsAcrossSessions) {
    const std::string user = MailServers::UniqueName("imap-uids");
    Servers().Seed(user, Mail("a"));
    ImapClient client;
    Configure(client, user);
    client.Connect();
    // Kept to compare with the next session: equal UIDVALIDITY means the old UIDs still apply.
    const std::uint32_t validity = client.Select().uidValidity;
    const auto first = client.SearchNewUids(0);
    ASSERT_EQ(first.size(), 1U);
    // Nothing is newer, so the last message that the server returns for n:* is dropped.
    EXPECT_TRUE(client.SearchNewUids(first[0]).empty());
    client.Disconnect();
    Servers().Seed(user, Mail("b"));
    client.Connect();
    EXPECT_EQ(client.Select().uidValidity, validity);
    const auto second = client.SearchNewUids(first[0]);
    ASSERT_EQ(second.size(), 1U);
    // The new UID is above the one from the earlier session.
    EXPECT_GT(second[0], first[0]);
    client.Disconnect();
}

TEST(ImapLive, IdleIsWokenByADelivery) {
    const std::string user = MailServers::UniqueName("imap-idle");
    Servers().Seed(user, Mail("old"));
    ImapClient client;
    Configure(client, user);
    client.Connect();
    (void)client.Select();
    const auto old = client.SearchNewUids(0);
    ASSERT_EQ(old.size(), 1U);
    // A first short wait shows that the old message alone does not end IDLE.
    EXPECT_EQ(client.Idle(300), ImapIdleEnd::TimedOut) << "nothing new yet";
    std::thread delivery([&] {
        // 300 ms, so that the delivery lands during the next Idle.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Servers().Seed(user, Mail("new"));
    });
    // 30 s is only an upper bound; the delivery ends the wait first.
    const ImapIdleEnd end = client.Idle(30'000);
    delivery.join();
    EXPECT_EQ(end, ImapIdleEnd::NewMail);
    // Searching from the old UID finds only the delivered message.
    const auto fresh = client.SearchNewUids(old[0]);
    ASSERT_EQ(fresh.size(), 1U);
    const auto headers = client.FetchHeaders(fresh);
    ASSERT_EQ(headers.size(), 1U);
    EXPECT_EQ(headers[0].message.subject, "new");
    client.Disconnect();
}

}  // namespace
}  // namespace mail
