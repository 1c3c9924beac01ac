#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail/ConnectionOptions.h"
#include "mail/Message.h"

namespace mail {

class ByteStream;
class LineConnection;

// A POP3 client (RFC 1939) with USER/PASS login. Every failure is a MailError.
// When the server answers "-ERR" the error carries its reply and the
// connection stays usable. When the connection itself fails (time-out, lost,
// a reply line over 1 MiB, a reply we cannot read) the client closes it
// without QUIT, so the server keeps every message marked for deletion.
// Message content is read in bounded pieces, so its lines may be of any
// length; a message over maxMessageSize is read to its end and thrown away
// (MessageTooLarge), and the connection stays usable.

// Where and how a client logs in, as one value that a caller copies whole.
struct Pop3Settings {
    static constexpr std::size_t kMaxMessageSize = std::size_t{256} << 20;

    std::string host;
    int port = 110;
    std::string username;
    std::string password;
    ConnectionOptions options;
    // A retrieved message larger than this is a MessageTooLarge, never
    // unbounded memory.
    std::size_t maxMessageSize = kMaxMessageSize;
};

class Pop3Client {
public:
    Pop3Client();
    ~Pop3Client();
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    Pop3Settings settings;

    // Connects and logs in. On failure the connection is already closed
    // (QUIT sent when it was open).
    void Connect();
    // Logs in over a stream that is already connected (tests, fuzzing).
    void ConnectOver(std::unique_ptr<ByteStream> stream);
    // STAT: the message count.
    [[nodiscard]] int CheckMessages();
    // RETR n, parsed; nothing for a negative reply. Only what a check can
    // match is held in memory on the way (MessagePruner): header fields and
    // text parts, at most MessagePruner::kDefaultBudget of them; the bodies
    // of attachments pass without being stored, and their content in the
    // message is empty.
    [[nodiscard]] std::optional<Message> TryRetrieve(int number);
    // TryRetrieve, with the empty message for a negative reply.
    [[nodiscard]] Message Retrieve(int number);
    // RETR n: the whole message as sent, dot-stuffing removed, lines ended by
    // CR LF; nothing for a negative reply. It may take maxMessageSize of
    // memory.
    [[nodiscard]] std::optional<std::string> RetrieveRaw(int number);
    // DELE n. A negative reply is an error.
    void Delete(int number);
    // QUIT when open (reply not awaited), then close.
    void Disconnect();
    [[nodiscard]] bool Connected() const;

    static constexpr std::size_t kMaxMessageSize = Pop3Settings::kMaxMessageSize;

private:
    // Sends a command and gives its "+OK" reply; a negative reply is a
    // MailError "POP3 <what> failed: <reply>".
    std::string Command(const std::string& line, std::string_view what);
    [[nodiscard]] LineConnection& Open(std::string_view what);
    // RETR n, the content handed to `sink` in pieces; false for a negative
    // reply. Content past maxMessageSize is read but not handed on, and ends
    // in a MessageTooLarge.
    bool Receive(int number, const std::function<void(std::string_view)>& sink);
    // Runs one exchange; a failure of the connection itself closes it
    // without QUIT, since after it the conversation is out of step.
    template <typename Exchange>
    auto Guarded(std::string_view what, Exchange exchange);

    std::unique_ptr<LineConnection> connection_;
};

}  // namespace mail
