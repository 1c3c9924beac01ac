// The POP3 client reading arbitrary server bytes: CAPA, login (APOP, AUTH
// PLAIN with its continuation, or USER/PASS), STAT, RETR (parsed and whole),
// DELE, QUIT. Every failure must be a MailError; a message over
// the size cap leaves the connection usable for the next command.
#include <cstdint>
#include <memory>
#include <string_view>

#include "mail/MailError.h"
#include "mail/Pop3Client.h"
#include "tests/mail/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte sets how the bytes arrive (whole or in small reads),
    // whether the size cap is small enough to be reached and whether APOP is
    // asked for.
    const std::size_t chunk = 1 + data[0] % 16;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    mail::Pop3Client client;
    client.settings.username = "user";
    client.settings.password = "pass";
    if ((data[0] & 0x80) != 0) {
        client.settings.maxMessageSize = 64;
    }
    client.settings.useApop = (data[0] & 0x40) != 0;
    try {
        client.ConnectOver(std::make_unique<mail::test::MemoryStream>(input, chunk));
        const int count = client.CheckMessages();
        for (int number = 1; number <= 2; ++number) {
            try {
                if (number == 1) {
                    (void)client.Retrieve(count > 0 ? 1 : 2);
                } else {
                    (void)client.RetrieveRaw(2);
                }
            } catch (const mail::MessageTooLarge&) {
                if (!client.Connected()) {
                    __builtin_trap();  // skipping a message must keep the conversation
                }
            }
        }
        client.Delete(1);
    } catch (const mail::MailError&) {
    }
    try {
        client.Disconnect();  // after a DELE it waits for the reply to QUIT
    } catch (const mail::MailError&) {
    }
    if (client.Connected()) {
        __builtin_trap();  // Disconnect always ends the session
    }
    return 0;
}
