#include "mail/Pop3Client.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "jtext/jconvert.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/MessagePruner.h"
#include "mail/Pop3Capabilities.h"
#include "mail/Secrets.h"
#include "mail/SmtpAuth.h"
#include "mail/TcpStream.h"
#include "mail/TlsSetup.h"

namespace mail {
namespace {

bool IsPositive(std::string_view reply) {
    return reply.starts_with("+OK");
}

// The message count: the first number after "+OK".
std::optional<int> StatCount(std::string_view reply) {
    std::string_view rest = reply.substr(3);
    const auto first = rest.find_first_not_of(' ');
    if (first == std::string_view::npos || first == 0) {
        return std::nullopt;
    }
    rest.remove_prefix(first);
    if (rest[0] < '0' || rest[0] > '9') {
        return std::nullopt;  // from_chars would take a sign
    }
    int count = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), count);
    if (ec != std::errc() || end == rest.data() ||
        (end != rest.data() + rest.size() && *end != ' ')) {
        return std::nullopt;
    }
    return count;
}

// A CAPA reply longer than this is no mail server talking; the rest is read
// and dropped so that the conversation stays in step.
constexpr std::size_t kMaxCapaReply = 64 * 1024;

// The greeting's "<...>" timestamp (RFC 1939, APOP), brackets included.
std::optional<std::string> ApopTimestamp(std::string_view greeting) {
    const auto open = greeting.find('<');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const auto close = greeting.find('>', open + 1);
    if (close == std::string_view::npos || close == open + 1) {
        return std::nullopt;
    }
    const std::string_view stamp = greeting.substr(open, close - open + 1);
    for (const char c : stamp) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
            return std::nullopt;
        }
    }
    return std::string(stamp);
}

std::string Md5Hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        throw MailError("POP3 APOP failed: MD5 is not available");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0f];
    }
    return out;
}

std::string SizeText(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + " bytes";
}

}  // namespace

Pop3Client::Pop3Client() = default;
Pop3Client::~Pop3Client() = default;

bool Pop3Client::Connected() const {
    return connection_ && connection_->IsOpen();
}

void Pop3Client::Connect() {
    Disconnect();
    ConnectOver(std::make_unique<TcpStream>(settings.host, settings.port, settings.options));
}

void Pop3Client::ConnectOver(std::unique_ptr<ByteStream> stream) {
    Disconnect();
    bool secured = IsTlsStream(*stream);
    if (settings.security == Pop3Security::SslTls && !secured) {
        stream = SecureFromTheStart(std::move(stream), settings.host, settings.tls, "POP3");
        secured = true;
    }
    connection_ = std::make_unique<LineConnection>(std::move(stream));
    try {
        const std::string greeting = connection_->ReadLine();
        if (!IsPositive(greeting)) {
            throw MailError("POP3 server refused the connection: " + greeting, greeting);
        }
        Login(greeting, secured);
    } catch (const MailError&) {
        Disconnect();
        throw;
    }
}

LineConnection& Pop3Client::Open(std::string_view what) {
    if (!Connected()) {
        throw MailError("POP3 " + std::string(what) + " failed: not connected");
    }
    return *connection_;
}

template <typename Exchange>
auto Pop3Client::Guarded(std::string_view what, Exchange exchange) {
    LineConnection& connection = Open(what);
    try {
        return exchange(connection);
    } catch (const MailError& error) {
        if (!error.serverReply().empty()) {
            throw;  // the server answered: the conversation is still in step
        }
        connection.Close();
        throw MailError("POP3 " + std::string(what) + " failed: " + error.what());
    }
}

std::string Pop3Client::Command(const std::string& line, std::string_view what) {
    const std::string reply = Guarded(what, [&](LineConnection& connection) {
        connection.WriteLine(line);
        return connection.ReadLine();
    });
    if (!IsPositive(reply)) {
        throw MailError("POP3 " + std::string(what) + " failed: " + reply, reply);
    }
    return reply;
}

Pop3Capabilities Pop3Client::ReadCapabilities() {
    return Guarded("CAPA", [&](LineConnection& connection) {
        connection.WriteLine("CAPA");
        const std::string reply = connection.ReadLine();
        if (reply.starts_with("-ERR")) {
            return Pop3Capabilities{};  // RFC 2449: a server without CAPA lists nothing
        }
        if (!IsPositive(reply)) {
            connection.Close();
            throw MailError("POP3 CAPA failed: reply not understood: " + reply, reply);
        }
        std::string content;
        connection.ReadMultiline([&content](std::string_view piece) {
            content.append(
                piece.substr(0, kMaxCapaReply - std::min(content.size(), kMaxCapaReply)));
        });
        return ParseCapaReply(content);
    });
}

void Pop3Client::Login(const std::string& greeting, bool secured) {
    Pop3Capabilities capabilities = ReadCapabilities();
    if (settings.security == Pop3Security::StartTls && !secured) {
        if (!capabilities.stls) {
            throw MailError("POP3 STLS failed: the server does not offer STLS");
        }
        Command("STLS", "STLS");
        UpgradeToTls(*connection_, settings.host, settings.tls, "POP3 STLS");
        secured = true;
        // RFC 2595: what the server offered before TLS no longer holds.
        capabilities = ReadCapabilities();
    }
    const std::string& user = settings.username;
    const std::string& password = settings.password;
    if (!secured && settings.security != Pop3Security::None && !IsLoopbackHost(settings.host)) {
        throw MailError("The POP3 password was not sent: the connection to " + settings.host +
                        " is not encrypted and the server is not on this machine");
    }
    if ((user + password).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw MailError(
            "POP3 login was not tried: the user name or the password holds a line break or a NUL "
            "byte");
    }
    Secrets secrets;
    secrets.Add(password);
    secrets.Add(jtext::Base64Encode(password));
    // Runs one step of the login; an error text never carries a secret.
    const auto step = [&](std::string_view what, const auto& exchange) {
        try {
            exchange();
        } catch (const MailError& error) {
            const std::string prefix = "POP3 " + std::string(what) + " failed: ";
            std::string text = error.what();
            if (text.starts_with(prefix)) {
                text.erase(0, prefix.size());
            }
            throw MailError(prefix + secrets.Hide(text), secrets.Hide(error.serverReply()));
        }
    };
    if (settings.useApop) {
        const auto timestamp = ApopTimestamp(greeting);
        if (!timestamp) {
            throw MailError(
                "POP3 APOP failed: the server does not offer APOP (its greeting holds no "
                "timestamp)",
                greeting);
        }
        const std::string digest = Md5Hex(*timestamp + password);
        secrets.Add(digest);
        step("APOP", [&] { Command("APOP " + user + " " + digest, "APOP"); });
        return;
    }
    if (capabilities.HasSasl("PLAIN")) {
        const std::string answer =
            jtext::Base64Encode(std::string(1, '\0') + user + '\0' + password);
        secrets.Add(answer);
        step("AUTH PLAIN", [&] {
            const std::string reply = Guarded("AUTH PLAIN", [&](LineConnection& connection) {
                connection.WriteLine("AUTH PLAIN " + answer);
                std::string line = connection.ReadLine();
                if (line == "+" || line.starts_with("+ ")) {
                    // RFC 5034: a server that did not take the initial
                    // response asks for it with an empty challenge.
                    connection.WriteLine(answer);
                    line = connection.ReadLine();
                    if (line == "+" || line.starts_with("+ ")) {
                        connection.WriteLine("*");  // cancels the exchange
                        line = connection.ReadLine();
                    }
                }
                return line;
            });
            if (!IsPositive(reply)) {
                throw MailError(reply, reply);
            }
        });
        return;
    }
    Command("USER " + user, "USER");
    step("PASS", [&] { Command("PASS " + password, "PASS"); });
}

int Pop3Client::CheckMessages() {
    const std::string reply = Command("STAT", "STAT");
    const auto count = StatCount(reply);
    if (!count) {
        throw MailError("POP3 STAT failed: reply not understood: " + reply, reply);
    }
    return *count;
}

bool Pop3Client::Receive(int number, const std::function<void(std::string_view)>& sink) {
    return Guarded("RETR", [&](LineConnection& connection) {
        connection.WriteLine("RETR " + std::to_string(number));
        const std::string reply = connection.ReadLine();
        if (reply.starts_with("-ERR")) {
            return false;
        }
        if (!IsPositive(reply)) {
            connection.Close();
            throw MailError("POP3 RETR failed: reply not understood: " + reply, reply);
        }
        std::size_t size = 0;
        bool tooLarge = false;
        connection.ReadMultiline([&](std::string_view piece) {
            size += piece.size();
            tooLarge = tooLarge || size > settings.maxMessageSize;
            if (!tooLarge) {
                sink(piece);
            }
        });
        if (tooLarge) {
            // Read to its end: the conversation is in step, and Guarded lets
            // an error with a server reply pass without closing.
            throw MessageTooLarge(number, settings.maxMessageSize,
                                  "POP3 RETR failed: message " + std::to_string(number) +
                                      " is larger than " + SizeText(settings.maxMessageSize),
                                  reply);
        }
        return true;
    });
}

std::optional<std::string> Pop3Client::RetrieveRaw(int number) {
    std::string raw;
    if (!Receive(number, [&raw](std::string_view piece) { raw.append(piece); })) {
        return std::nullopt;
    }
    return raw;
}

std::optional<Message> Pop3Client::TryRetrieve(int number) {
    MessagePruner pruner;
    if (!Receive(number, [&pruner](std::string_view piece) { pruner.Feed(piece); })) {
        return std::nullopt;
    }
    return ParseMessage(pruner.Finish());
}

Message Pop3Client::Retrieve(int number) {
    std::optional<Message> message = TryRetrieve(number);
    return message ? std::move(*message) : Message{};
}

void Pop3Client::Delete(int number) {
    Command("DELE " + std::to_string(number), "DELE");
}

void Pop3Client::Disconnect() {
    if (Connected()) {
        try {
            connection_->WriteLine("QUIT");
        } catch (const MailError&) {
            // Closing is all that is left to do.
        }
        connection_->Close();
    }
    connection_.reset();
}

}  // namespace mail
