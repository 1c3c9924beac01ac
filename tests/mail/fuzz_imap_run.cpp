// The IMAP client reading arbitrary server bytes through a whole watch's
// session: the login (PLAIN, LOGIN or a token, by what the bytes list),
// SELECT, the search for new UIDs, header and message fetches, a deletion,
// IDLE and NOOP. Every failure must be a MailError, a message over the size
// cap must leave the connection usable, and Disconnect must end the session.
#include <cstdint>
#include <memory>
#include <string_view>

#include "mail/ImapClient.h"
#include "mail/MailError.h"
#include "tests/mail/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte: how the bytes arrive, the size cap, a token or a
    // password, a read-only folder.
    const std::size_t chunk = 1 + data[0] % 16;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    mail::ImapClient client;
    client.settings.host = "127.0.0.1";
    client.settings.security = mail::ImapSecurity::None;
    client.settings.username = "user";
    client.settings.password = "pa\"ss";
    if ((data[0] & 0x80) != 0) {
        client.settings.maxMessageSize = 64;
    }
    if ((data[0] & 0x40) != 0) {
        client.settings.accessToken = "token";
    }
    const auto mode = (data[0] & 0x20) != 0 ? mail::ImapMode::ReadOnly : mail::ImapMode::ReadWrite;
    try {
        client.ConnectOver(std::make_unique<mail::test::MemoryStream>(input, chunk));
        (void)client.Select("INBOX", mode);
        const auto uids = client.SearchNewUids(3);
        (void)client.FetchHeaders(uids);
        try {
            (void)client.FetchMessage(uids.empty() ? 4 : uids.front());
        } catch (const mail::MessageTooLarge&) {
            if (!client.Connected()) {
                __builtin_trap();  // skipping a message must keep the conversation
            }
        }
        (void)client.Delete(4);
        (void)client.Noop();
        (void)client.Idle(1);
    } catch (const mail::MailError&) {
    }
    client.Disconnect();
    if (client.Connected()) {
        __builtin_trap();
    }
    return 0;
}
