// The POP3 client reading arbitrary server bytes during a planned run:
// CAPA (PIPELINING or not), the login, UIDL, a plan of TOP or RETR commands
// with DELEs between the retrievals, a request out of plan, and Disconnect
// reading what is still outstanding. Every failure must be a MailError, a
// message over the size cap must leave the connection usable, and a failed
// connection must leave nothing outstanding behind it.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "mail/MailError.h"
#include "mail/Pop3Client.h"
#include "tests/mail/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // First byte: how the bytes arrive, the size cap, the kind of retrieval.
    // Second byte: which messages are deleted and where the run leaves its
    // plan.
    const std::size_t chunk = 1 + data[0] % 16;
    const bool headersOnly = (data[0] & 0x40) != 0;
    const unsigned deletes = data[1] & 0x1f;
    const int leaveAt = 1 + (data[1] >> 5);
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    mail::Pop3Client client;
    client.settings.username = "user";
    client.settings.password = "pass";
    if ((data[0] & 0x80) != 0) {
        client.settings.maxMessageSize = 64;
    }
    const auto fetch =
        headersOnly ? mail::Pop3Client::Fetch::HeadersOnly : mail::Pop3Client::Fetch::Whole;
    try {
        client.ConnectOver(std::make_unique<mail::test::MemoryStream>(input, chunk));
        (void)client.ListUniqueIds();
        client.PlanRetrievals({1, 2, 3, 4, 5}, fetch);
        for (int number = 1; number <= 5; ++number) {
            // At leaveAt the caller asks for another message than planned.
            const int asked = number == leaveAt ? 7 : number;
            try {
                (void)(headersOnly ? client.TryRetrieveHeaders(asked) : client.TryRetrieve(asked));
            } catch (const mail::MessageTooLarge&) {
                if (!client.Connected()) {
                    __builtin_trap();  // skipping a message must keep the conversation
                }
            }
            if ((deletes >> (number - 1) & 1) != 0) {
                client.Delete(number);
            }
        }
    } catch (const mail::MailError&) {
    }
    try {
        client.Disconnect();
    } catch (const mail::MailError&) {
    }
    if (client.Connected()) {
        __builtin_trap();  // Disconnect always ends the session
    }
    // A new plan on a closed client sends nothing and fails nothing.
    client.PlanRetrievals({1}, fetch);
    return 0;
}
