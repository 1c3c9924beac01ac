// POP3 and SMTP sign-in with an access token, reading arbitrary server
// bytes: the challenges, the error challenge and its JSON, the final reply.
// Every failure must be a MailError, and no error text may hold the token or
// the answer built from it, whatever the server echoes. Bit 0 of the first
// byte picks SMTP, bit 1 a token too long for the AUTH line, so that the
// answer waits for the empty challenge.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "jtext/jconvert.h"
#include "mail/MailError.h"
#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"
#include "tests/mail/MemoryStream.h"

namespace {

const std::string kShortToken = "fuzz-Token_1";
const std::string kLongToken = std::string(13000, 't') + "-fuzz";

void CheckNoToken(const mail::MailError& error, const std::string& token) {
    const std::string answer = jtext::Base64Encode(
        "user=user\x01"
        "auth=Bearer " +
        token + "\x01\x01");
    for (const std::string& text : {std::string(error.what()), error.serverReply()}) {
        if (text.find(token) != std::string::npos || text.find(answer) != std::string::npos) {
            __builtin_trap();
        }
    }
}

void SignInToPop3(std::string_view input, std::size_t chunk, const std::string& token) {
    mail::Pop3Client client;
    client.settings.host = "127.0.0.1";
    client.settings.username = "user";
    client.settings.accessToken = token;
    try {
        client.ConnectOver(std::make_unique<mail::test::MemoryStream>(input, chunk));
        (void)client.CheckMessages();
    } catch (const mail::MailError& error) {
        CheckNoToken(error, token);
    }
    client.Disconnect();
}

void SignInToSmtp(std::string_view input, std::size_t chunk, const std::string& token) {
    mail::SmtpSettings settings;
    settings.heloName = "fuzz.example";
    settings.username = "user";
    settings.accessToken = token;
    try {
        mail::SendOneMailOver(std::make_unique<mail::test::MemoryStream>(input, chunk), settings,
                              mail::SmtpPeer{"127.0.0.1", false}, "subject", "a@x.jp", "me@x.jp",
                              "body", 0);
    } catch (const mail::MailError& error) {
        CheckNoToken(error, token);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t chunk = 1 + (data[0] >> 4);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string& token = (data[0] & 0x02) != 0 ? kLongToken : kShortToken;
    if ((data[0] & 0x01) != 0) {
        SignInToSmtp(input, chunk, token);
    } else {
        SignInToPop3(input, chunk, token);
    }
    return 0;
}
