#include "mail/Pop3Client.h"

#include <charconv>

#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/MessagePruner.h"
#include "mail/TcpStream.h"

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
    connection_ = std::make_unique<LineConnection>(std::move(stream));
    try {
        const std::string greeting = connection_->ReadLine();
        if (!IsPositive(greeting)) {
            throw MailError("POP3 server refused the connection: " + greeting, greeting);
        }
        Command("USER " + settings.username, "USER");
        Command("PASS " + settings.password, "PASS");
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
