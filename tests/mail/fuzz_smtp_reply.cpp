// SendOneMail reading arbitrary server bytes. Every failure must be a
// MailError. Bit 4 of the first byte adds a user name, so that the AUTH
// exchanges read the server too; bit 5 asks for STARTTLS, so that its
// negotiation reads the server (the buffer cannot be upgraded, so an agreed
// STARTTLS ends there).
#include <cstdint>
#include <memory>
#include <string_view>

#include "mail/MailError.h"
#include "mail/SmtpClient.h"
#include "tests/mail/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t chunk = 1 + data[0] % 16;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    mail::SmtpSettings settings;
    settings.heloName = "fuzz.example";
    if ((data[0] & 0x10) != 0) {
        settings.username = "user";
        settings.password = "pass";
        settings.allowPlainAuth = true;
    }
    if ((data[0] & 0x20) != 0) {
        settings.security = mail::SmtpSecurity::StartTls;
    }
    try {
        mail::SendOneMailOver(std::make_unique<mail::test::MemoryStream>(input, chunk), settings,
                              "subject", "a@x.jp, \"B\" <b@x.jp>", "me@x.jp", "body\r.line", 0);
    } catch (const mail::MailError&) {
    }
    return 0;
}
