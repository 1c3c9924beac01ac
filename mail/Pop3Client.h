#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/ConnectionOptions.h"
#include "mail/Message.h"
#include "mail/Pop3Capabilities.h"
#include "mail/Pop3UniqueIds.h"
#include "mail/TlsStream.h"

namespace mail {

class ByteStream;
class LineConnection;
class Secrets;

// How the connection is secured.
enum class Pop3Security {
    SslTls,    // TLS from the first byte (POP3S, usually port 995)
    StartTls,  // plain greeting, then STLS (RFC 2595); never falls back to plain
    None,      // plain, chosen on purpose
};

// A POP3 client (RFC 1939). After the greeting it reads CAPA (RFC 2449) and
// logs in with AUTH PLAIN (RFC 5034) when the server lists it, otherwise
// with USER/PASS, or with APOP when asked to; with an access token, with
// AUTH OAUTHBEARER (RFC 7628) or XOAUTH2 (see OAuthSasl.h). Every failure is a MailError.
// When the server answers "-ERR" the error carries its reply and the
// connection stays usable. When the connection itself fails (time-out, lost,
// a reply line over 1 MiB, a reply we cannot read) the client closes it
// without QUIT, so the server keeps every message marked for deletion.
// Message content is read in bounded pieces, so its lines may be of any
// length; a message over maxMessageSize is read to its end and thrown away
// (MessageTooLarge), and the connection stays usable.
//
// On a server that lists PIPELINING (RFC 2449) a run of retrievals announced
// with PlanRetrievals goes at the server's speed: the commands of the next
// few are sent while one reply is read, and a DELE given meanwhile is sent at
// once with its reply read in turn. Without PIPELINING every command waits
// for its reply.

// Where and how a client logs in, as one value that a caller copies whole.
struct Pop3Settings {
    static constexpr std::size_t kMaxMessageSize = std::size_t{256} << 20;

    std::string host;
    int port = 110;
    std::string username;
    std::string password;
    // An OAuth2 access token. When set, the login is AUTH OAUTHBEARER or
    // XOAUTH2 with `username` and this token, and `password` and `useApop`
    // are not used. The token goes only over TLS, or over a plain connection
    // chosen on purpose (security None) to a host on this machine; a server
    // that refuses it is a TokenRefused.
    std::optional<std::string> accessToken;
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
    enum class Fetch { Whole, HeadersOnly };

    // Retrieval commands kept sent ahead of the reply being read. A run goes
    // at the server's speed once the window covers a round trip; measured
    // with 300 mails of 20 KB from Dovecot behind a 20 ms round trip, one at a
    // time took 6.6 s, a window of 8 1.1 s, 16 0.6 s and 32 0.27 s. 16 keeps
    // most of that gain while a stop or an out-of-plan request reads and
    // throws away at most 16 replies; the commands (under 20 bytes each)
    // stay far below any socket buffer, so the client never blocks in a
    // write while the server waits for it to read.
    static constexpr std::size_t kPipelineWindow = 16;

    Pop3Client();
    ~Pop3Client();
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    Pop3Settings settings;

    // Connects, secures the connection as settings.security says and logs
    // in. With an access token on a plain connection to another machine,
    // nothing is connected: the token would have nowhere safe to go. On
    // failure the connection is already closed (QUIT sent when it was
    // open). A refused certificate is a CertificateError, a failed login a
    // MailError naming the command ("POP3 PASSに失敗しました　サーバーの応答:
    // -ERR ...") with the server's reply in serverReply(); a refused access
    // token is a TokenRefused. No error text holds the password, the access
    // token or their encodings, and the password never goes over a
    // connection without TLS to a host other than a loopback address unless
    // security is None.
    void Connect();
    // Logs in over a stream that is already connected (tests, fuzzing). With
    // SslTls a TcpStream is put under TLS first; StartTls needs a TcpStream.
    void ConnectOver(std::unique_ptr<ByteStream> stream);
    // After Connect: what the server listed in its CAPA reply (inside TLS
    // when the connection was upgraded); all false or empty when it refused
    // CAPA or before any connection.
    [[nodiscard]] const Pop3Capabilities& Capabilities() const;
    // STAT: the message count.
    [[nodiscard]] int CheckMessages();
    // UIDL (RFC 1939): every message's number and unique id, in the server's
    // order; nothing when the server refuses UIDL. Lines that are malformed,
    // whose number is out of 1..INT_MAX or whose id is not 1 to 70 bytes of
    // 0x21-0x7E are left out (that message simply has no id), and so is a
    // second line for a number already listed (see UidlListReader).
    [[nodiscard]] std::optional<std::vector<UniqueId>> ListUniqueIds();
    // TOP n 0: the message's header only, parsed like TryRetrieve with its
    // body empty (no parts, no body lines); nothing for a negative reply.
    [[nodiscard]] std::optional<Message> TryRetrieveHeaders(int number);
    // The retrievals the caller will ask for next, in this order (TryRetrieve
    // or RetrieveRaw for Whole, TryRetrieveHeaders for HeadersOnly). When the
    // server listed PIPELINING, up to kPipelineWindow of their commands are
    // kept sent ahead of the one being read; without it nothing is sent ahead.
    // Asking for anything else than the next planned retrieval (another
    // message, another command) first reads and throws away the replies
    // already sent for, drops the rest of the plan and goes on one command at
    // a time. A new plan replaces the old one the same way. Delete does not
    // leave the plan.
    void PlanRetrievals(std::vector<int> numbers, Fetch fetch);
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
    // DELE n. A negative reply is an error. While replies of a planned run
    // are outstanding on a server with PIPELINING, DELE is sent at once and
    // its reply read when the replies before it have been: by the next
    // command or by Disconnect. A refusal found that late is a MailError
    // there too ("POP3 DELEに失敗しました　..."), and the connection is closed
    // without QUIT: the caller went on as if the message were deleted, so
    // nothing of the session is committed.
    void Delete(int number);
    // Reads the replies still outstanding (a refused DELE among them is a
    // MailError, see Delete; so is a connection lost meanwhile, and then no
    // QUIT is sent either), then QUIT when open and close. When this session
    // marked a deletion the reply to QUIT is awaited, and a negative one (or
    // a connection lost before it) is a MailError: the deletions did not take
    // effect. Without deletions or outstanding replies it never fails.
    void Disconnect();
    [[nodiscard]] bool Connected() const;

    static constexpr std::size_t kMaxMessageSize = Pop3Settings::kMaxMessageSize;

private:
    enum class Kind { Retr, Top, Dele };
    // A command whose reply has not been read yet, or a planned retrieval.
    struct Request {
        Kind kind;
        int number;
    };

    // Sends a command and gives its "+OK" reply; a negative reply is a
    // MailError "POP3 <what>に失敗しました　サーバーの応答:<reply>". Leaves the
    // plan first unless told to keep it.
    std::string Command(const std::string& line, std::string_view what, bool leavePlan = true);
    template <typename Step>
    auto HidingToken(Step step);
    [[nodiscard]] LineConnection& Open(std::string_view what);
    // CAPA; no capabilities for a negative reply.
    [[nodiscard]] Pop3Capabilities ReadCapabilities();
    // The login after the greeting and, with StartTls, the upgrade
    // (Pop3Login.cpp).
    void Login(const std::string& greeting, bool secured);
    // STLS and the upgrade; the capabilities listed inside TLS.
    [[nodiscard]] Pop3Capabilities StartTls(const Pop3Capabilities& capabilities);
    // With settings.password: APOP, AUTH PLAIN or USER/PASS.
    void LoginWithPassword(const std::string& greeting, const Pop3Capabilities& capabilities,
                           bool secured);
    // Each adds the answer it sends to `secrets`.
    void LoginWithApop(const std::string& greeting, Secrets& secrets);
    void LoginWithPlain(Secrets& secrets);
    // AUTH with settings.accessToken (see Pop3OAuth.h).
    void LoginWithToken(const Pop3Capabilities& capabilities, bool secured);
    // RETR n, the content handed to `sink` in pieces; false for a negative
    // reply. Content past maxMessageSize is read but not handed on, and ends
    // in a MessageTooLarge.
    bool Receive(Kind kind, int number, const std::function<void(std::string_view)>& sink);
    // The pipelining (Pop3Pipeline.cpp).
    // Reads every outstanding reply: a retrieval's is thrown away, a DELE's
    // checked.
    void ReadOutstanding();
    // ReadOutstanding, and the rest of the plan dropped.
    void LeavePlan();
    // With `request` the next planned retrieval: the commands sent ahead up
    // to the window. Otherwise the plan is left and the command sent alone.
    void SendRetrieval(LineConnection& connection, Request request);
    // Reads the outstanding replies in front of the last retrieval sent.
    void ReadUpToRetrieval(LineConnection& connection);
    // Reads a DELE reply; a refusal closes without QUIT and is a MailError.
    void ReadDeleReply(LineConnection& connection);
    // Reads a retrieval's multi-line reply to its end, throwing it away.
    void SkipRetrieval(LineConnection& connection);
    // After the connection failed or a new one began: nothing outstanding.
    void ForgetPipeline();
    [[nodiscard]] std::size_t RetrievalsOutstanding() const;
    // Runs one exchange; a failure of the connection itself closes it
    // without QUIT, since after it the conversation is out of step. The
    // error names the command whose reply was awaited (step_).
    template <typename Exchange>
    auto Guarded(std::string_view what, Exchange exchange);

    std::unique_ptr<LineConnection> connection_;
    Pop3Capabilities capabilities_;
    std::deque<Request> outstanding_;  // sent, in the order their replies come
    std::deque<Request> plan_;         // planned retrievals not sent yet
    bool deletionMarked_ = false;      // a DELE was sent in this session
    std::string_view step_;            // the command being carried out, for errors
};

}  // namespace mail
