#include "mail/SmtpClient.h"

#include <unistd.h>

#include <climits>
#include <initializer_list>

#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/SmtpMessage.h"
#include "mail/TcpStream.h"

namespace mail {
namespace {

// A multi-line reply longer than this is no mail server talking.
constexpr int kMaxReplyLines = 1000;

struct Reply {
    int code = 0;
    std::string text;  // every line of the reply, joined by a space
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads one reply: "250-..." lines go on, "250 ..." or "250" ends it.
Reply ReadReply(LineConnection& connection) {
    Reply reply;
    for (int n = 0; n < kMaxReplyLines; ++n) {
        const std::string line = connection.ReadLine();
        reply.text += reply.text.empty() ? "" : " ";
        reply.text += line;
        if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]) ||
            (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            throw MailError(reply.text, reply.text);  // not an SMTP reply
        }
        if (line.size() == 3 || line[3] == ' ') {
            reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
            return reply;
        }
    }
    throw MailError("The SMTP server sent a reply of more than 1000 lines");
}

void Expect(const Reply& reply, std::initializer_list<int> codes) {
    for (const int code : codes) {
        if (reply.code == code) {
            return;
        }
    }
    throw MailError(reply.text, reply.text);
}

Reply Ask(LineConnection& connection, const std::string& line) {
    connection.WriteLine(line);
    return ReadReply(connection);
}

std::string LocalHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

void Exchange(LineConnection& connection, const SmtpSettings& settings,
              const std::vector<std::string>& recipients, const std::string& senderAddress,
              const std::string& data) {
    Expect(ReadReply(connection), {220});
    const std::string helo = settings.heloName.empty() ? LocalHostName() : settings.heloName;
    if (Ask(connection, "EHLO " + helo).code != 250) {
        Expect(Ask(connection, "HELO " + helo), {250});
    }
    (void)Ask(connection, "RSET");  // any answer will do
    Expect(Ask(connection, "MAIL FROM:<" + senderAddress + ">"), {250});
    for (const auto& address : recipients) {
        Expect(Ask(connection, "RCPT TO:<" + address + ">"), {250, 251});
    }
    Expect(Ask(connection, "DATA"), {354});
    connection.Write(data);
    Expect(Ask(connection, "."), {250});
}

}  // namespace

void SendOneMailOver(std::unique_ptr<ByteStream> stream, const SmtpSettings& settings,
                     const std::string& subject, const std::string& recipient,
                     const std::string& sender, const std::string& body, std::time_t now) {
    LineConnection connection(std::move(stream));
    const auto senderAddresses = Addresses(sender);
    const std::string data = ComposeData(ComposeHeaderLines(subject, recipient, sender, now), body);
    try {
        Exchange(connection, settings, Addresses(recipient),
                 senderAddresses.empty() ? std::string() : senderAddresses.front(), data);
        connection.WriteLine("QUIT");  // the reply is not awaited
    } catch (const MailError&) {
        if (connection.IsOpen()) {
            try {
                connection.WriteLine("QUIT");
            } catch (const MailError&) {
                // Closing is all that is left to do.
            }
        }
        connection.Close();
        throw;
    }
    connection.Close();
}

void SendOneMail(const SmtpSettings& settings, const std::string& host, const std::string& subject,
                 const std::string& recipient, const std::string& sender, const std::string& body) {
    SendOneMailOver(std::make_unique<TcpStream>(host, settings.port, settings.options), settings,
                    subject, recipient, sender, body, std::time(nullptr));
}

}  // namespace mail
