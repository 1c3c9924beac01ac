// The POP3 client reading arbitrary server bytes: login, STAT, RETR, DELE,
// QUIT. Every failure must be a MailError.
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
    // The first byte sets how the bytes arrive: whole or in small reads.
    const std::size_t chunk = 1 + data[0] % 16;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    mail::Pop3Client client;
    client.username = "user";
    client.password = "pass";
    try {
        client.ConnectOver(std::make_unique<mail::test::MemoryStream>(input, chunk));
        const int count = client.CheckMessages();
        (void)client.Retrieve(count > 0 ? 1 : 2);
        client.Delete(1);
    } catch (const mail::MailError&) {
    }
    client.Disconnect();
    return 0;
}
