#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail/ConnectionOptions.h"
#include "mail/Message.h"
#include "mail/TlsStream.h"

namespace mail {

class ByteStream;
class LineConnection;
struct Pop3Capabilities;

// How the connection is secured.
enum class Pop3Security {
    SslTls,    // TLS from the first byte (POP3S, usually port 995)
    StartTls,  // plain greeting, then STLS (RFC 2595); never falls back to plain
    None,      // plain, chosen on purpose
};

// A POP3 client (RFC 1939). After the greeting it reads CAPA (RFC 2449) and
// logs in with AUTH PLAIN (RFC 5034) when the server lists it, otherwise
// with USER/PASS, or with APOP when asked to. Every failure is a MailError.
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
    // None keeps the plain connection of the settings files written before
    // TLS existed.
    Pop3Security security = Pop3Security::None;
    TlsOptions tls;
    // APOP (RFC 1939): the password goes only as an MD5 digest of the
    // greeting's timestamp and the password.
    bool useApop = false;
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

    // Connects, secures the connection as settings.security says and logs
    // in. On failure the connection is already closed (QUIT sent when it was
    // open). A refused certificate is a CertificateError, a failed login a
    // MailError naming the command ("POP3 PASS failed: -ERR ...") with the
    // server's reply in serverReply(). No error text holds the password or
    // its encodings, and the password never goes over a connection without
    // TLS to a host other than a loopback address unless security is None.
    void Connect();
    // Logs in over a stream that is already connected (tests, fuzzing). With
    // SslTls a TcpStream is put under TLS first; StartTls needs a TcpStream.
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
    // CAPA; no capabilities for a negative reply.
    [[nodiscard]] Pop3Capabilities ReadCapabilities();
    // The login after the greeting and, with StartTls, the upgrade.
    void Login(const std::string& greeting, bool secured);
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
