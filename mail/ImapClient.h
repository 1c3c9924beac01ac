#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/ConnectionOptions.h"
#include "mail/ImapCapabilities.h"
#include "mail/ImapResponse.h"
#include "mail/Message.h"
#include "mail/TlsStream.h"

namespace mail {

class ByteStream;
class ImapCommand;
class LineConnection;
class Secrets;
class WakeSignal;

enum class ImapSecurity {
    SslTls,    // TLS from the first byte (IMAPS, usually port 993)
    StartTls,  // plain greeting, then STARTTLS (usually port 143); never falls back to plain
    None,      // plain, chosen on purpose
};

// Where and how a client logs in, as one value that a caller copies whole.
struct ImapSettings {
    static constexpr std::size_t kMaxMessageSize = std::size_t{256} << 20;

    std::string host;
    int port = 993;
    std::string username;
    std::string password;
    // An OAuth2 access token: when set, the login is AUTHENTICATE OAUTHBEARER
    // or XOAUTH2 and `password` is not used. It goes only over TLS, or over a
    // plain connection chosen on purpose (None) to a host on this machine.
    std::optional<std::string> accessToken;
    ConnectionOptions options;
    ImapSecurity security = ImapSecurity::SslTls;
    TlsOptions tls;
    // A message larger than this is a MessageTooLarge, never unbounded memory.
    std::size_t maxMessageSize = kMaxMessageSize;
};

enum class ImapMode {
    ReadWrite,  // SELECT
    ReadOnly,   // EXAMINE: nothing can be deleted, no flag changes
};

// The selected folder as the server described it, kept up to date by the
// untagged data of every later command (EXISTS, EXPUNGE, a new UIDVALIDITY).
struct ImapMailbox {
    std::string name;  // as sent to the server (modified UTF-7)
    bool readOnly = false;
    std::uint32_t uidValidity = 0;  // 0: the server gave none
    std::optional<std::uint32_t> uidNext;
    std::uint32_t exists = 0;
};

// A message fetched by UID: its size on the server and what was read of it.
struct ImapFetched {
    std::uint32_t uid = 0;
    std::uint64_t size = 0;  // RFC822.SIZE; 0 when the server gave none
    Message message;
};

// How Delete took a message out of the folder.
enum class ImapDeletion {
    Moved,       // UID MOVE to the folder marked \Trash (RFC 6851, RFC 6154)
    Expunged,    // \Deleted, then UID EXPUNGE of that message alone (UIDPLUS, RFC 4315)
    MarkedOnly,  // \Deleted only: the server can neither move nor expunge one
                 // message, and a plain EXPUNGE would also remove what the
                 // user marked in another program. It goes with the next
                 // expunge of any client.
};

// Why Idle returned.
enum class ImapIdleEnd {
    NewMail,   // the server announced a message (EXISTS grew, or RECENT)
    TimedOut,  // the time ran out; the server answered DONE, so the link is alive
    Woken,     // the wake signal was raised
};

// An IMAP4rev1 client (RFC 3501) that takes IMAP4rev2 (RFC 9051) where the
// server offers it. Every failure is a MailError whose text names the
// command ("IMAP SELECTに失敗しました　サーバーの応答:NO ..."): when the server
// answered NO or BAD, serverReply() holds its words and the connection stays
// usable; when the connection itself failed (time-out, closed, BYE, a
// response past a bound, one that makes no sense) it is closed. No error
// text holds the password, the access token or their encodings.
// Every fetch uses BODY.PEEK: reading never sets \Seen.
class ImapClient {
public:
    // Runs of consecutive UIDs asked for in one UID FETCH, so that its line
    // stays short for every server (some take no more than 8,000 bytes).
    static constexpr std::size_t kFetchBatch = 200;
    // Where the batch of sorted UIDs that begins at `start` ends.
    [[nodiscard]] static std::size_t BatchEnd(const std::vector<std::uint32_t>& sorted,
                                              std::size_t start);

    ImapClient();
    ~ImapClient();
    ImapClient(const ImapClient&) = delete;
    ImapClient& operator=(const ImapClient&) = delete;

    ImapSettings settings;

    // Connects, secures the connection as settings.security says and logs
    // in: AUTHENTICATE PLAIN where listed, otherwise LOGIN unless the server
    // lists LOGINDISABLED; with an access token AUTHENTICATE OAUTHBEARER or
    // XOAUTH2 (a refused token is a TokenRefused). The password goes only
    // over TLS or to this machine. With StartTls a server that does not offer
    // STARTTLS, or greets as already logged in (PREAUTH), is refused. On a
    // server of IMAP4rev2, ENABLE IMAP4rev2 follows. On failure the
    // connection is already closed; a refused certificate is a
    // CertificateError.
    void Connect();
    // The same over a stream that is already connected (tests, fuzzing).
    void ConnectOver(std::unique_ptr<ByteStream> stream);
    [[nodiscard]] bool Connected() const;
    // What the server listed after the login (inside TLS when upgraded).
    [[nodiscard]] const ImapCapabilities& Capabilities() const;

    // SELECT, or EXAMINE for ReadOnly, of a folder named in UTF-8 ("INBOX",
    // "受信箱/仕事"); it is sent in modified UTF-7.
    ImapMailbox Select(std::string_view folder = "INBOX", ImapMode mode = ImapMode::ReadWrite);
    [[nodiscard]] const ImapMailbox& Mailbox() const { return mailbox_; }

    // UID SEARCH UID <lastSeen+1>:*, ascending. A server answers n:* with
    // the highest UID even when it is below n (RFC 3501 6.4.8): only UIDs
    // above lastSeen are given.
    [[nodiscard]] std::vector<std::uint32_t> SearchNewUids(std::uint32_t lastSeen);
    // UID FETCH (UID RFC822.SIZE BODY.PEEK[HEADER]) in batches of
    // kFetchBatch runs: each message's size and header (Message::headerOnly), in
    // ascending UID order; a UID the folder no longer holds is left out.
    [[nodiscard]] std::vector<ImapFetched> FetchHeaders(std::vector<std::uint32_t> uids);
    // UID FETCH (UID RFC822.SIZE BODY.PEEK[]) read through MessagePruner,
    // as the POP3 path reads a message; nothing when the folder no longer
    // holds it. Larger than maxMessageSize: read to its end and dropped, a
    // MessageTooLarge (number() is the UID), and the connection stays usable.
    [[nodiscard]] std::optional<ImapFetched> FetchMessage(std::uint32_t uid);
    // The whole message as stored, for forwarding; nothing when gone, a
    // MessageTooLarge past maxMessageSize.
    [[nodiscard]] std::optional<std::string> FetchRaw(std::uint32_t uid);
    // UID FETCH (UID FLAGS): the message's flags as the server spells them.
    [[nodiscard]] std::optional<std::vector<std::string>> FetchFlags(std::uint32_t uid);

    // The folder marked \Trash (RFC 6154), asked once per connection: LIST
    // (SPECIAL-USE) where LIST-EXTENDED is offered, a plain LIST otherwise.
    [[nodiscard]] std::optional<std::string> TrashFolder();
    // Takes a message out of the selected folder (see ImapDeletion): UID
    // MOVE to the trash where MOVE is offered and a trash folder other than
    // this one exists; otherwise \Deleted and UID EXPUNGE where UIDPLUS is
    // offered; otherwise \Deleted alone. A folder opened ReadOnly deletes
    // nothing: a MailError.
    ImapDeletion Delete(std::uint32_t uid);

    // Whether the server offers IDLE (RFC 2177).
    [[nodiscard]] bool SupportsIdle() const;
    // Waits for news of the selected folder with IDLE: until the server
    // announces a message, `timeoutMs` passes (0: no limit) or `wake` is
    // raised from another thread; then DONE, and the server's reply to it
    // is awaited (with the read time-out) so that a connection that died
    // without a word is an error here rather than a silent wait. A message
    // announced since the last SearchNewUids (during any command) ends the
    // wait at once, and so does a raised signal, before IDLE is sent.
    // Throws MailError when the connection fails; the server's notices
    // ("* OK Still here") only keep it waiting.
    ImapIdleEnd Idle(int timeoutMs, const WakeSignal* wake = nullptr);
    // NOOP: whether a message was announced since the last SearchNewUids.
    bool Noop();

    // LOGOUT without waiting for its answer (nothing is left to commit),
    // then close; after the server's BYE only the close. Never fails.
    void Disconnect();

private:
    using DataHandler = std::function<void(const ImapResponse&)>;
    // What the server asks for more of an AUTHENTICATE: the line to send to
    // its continuation.
    using ContinuationHandler = std::function<std::string(const ImapResponse&)>;

    // Sends a command and reads up to its tagged reply; each untagged
    // response is recorded (Absorb) and then given to `onData`. A reply other
    // than OK is a MailError "IMAP <what>に失敗しました　サーバーの応答:<words>".
    ImapResponse Run(std::string_view what, const ImapCommand& command,
                     const DataHandler& onData = {}, const ImapLiteralRoute& route = {},
                     const ContinuationHandler& onContinuation = {});
    // Run's parts: the command with its literals (a tagged refusal of a
    // literal ends it early) and the responses up to the tagged one.
    std::optional<ImapResponse> Send(const std::string& tag, const ImapCommand& command);
    ImapResponse ReadUpTo(const std::string& tag, const DataHandler& onData,
                          const ImapLiteralRoute& route, const ContinuationHandler& onContinuation);
    // The next response, its news recorded.
    ImapResponse Next(const ImapLiteralRoute& route = {});
    void Absorb(const ImapResponse& response);
    void Check(std::string_view what, const ImapResponse& tagged) const;
    [[nodiscard]] std::string NextTag();
    [[nodiscard]] LineConnection& Open(std::string_view what);
    template <typename Exchange>
    auto Guarded(std::string_view what, Exchange exchange);
    template <typename Step>
    auto HidingToken(Step step);
    void RequireSelected(std::string_view what) const;

    // The login (ImapLogin.cpp).
    void Login(const ImapResponse& greeting, bool secured);
    void StartTls();
    void LoginWithPassword(bool secured);
    void LoginWithToken(bool secured);
    // AUTHENTICATE with an initial response (base64): inline where SASL-IR
    // is offered, otherwise after the server's empty challenge. A challenge
    // with content gets `errorAnswer` once (OAuth2's error exchange), then
    // "*". Gives the tagged reply and the first challenge with content.
    std::pair<ImapResponse, std::optional<std::string>> Authenticate(
        std::string_view what, std::string_view mechanism, const std::string& answer,
        const std::optional<std::string>& errorAnswer);
    void RefreshCapabilities();
    // ENABLE IMAP4rev2 where offered; a refusal leaves the session in rev1.
    void EnableRev2();

    // UID FETCH of one message's BODY.PEEK[] into `sink` (ImapFetch.cpp);
    // false when the folder no longer holds it.
    bool FetchBody(std::uint32_t uid, const std::function<void(std::string_view)>& sink,
                   std::uint64_t& size);

    std::unique_ptr<LineConnection> connection_;
    ImapCapabilities capabilities_;
    ImapMailbox mailbox_;
    bool selected_ = false;
    bool newMail_ = false;               // announced since the last search
    std::string bye_;                    // the server's BYE, when it sent one
    std::size_t capabilityUpdates_ = 0;  // CAPABILITY lists read so far
    unsigned tagNumber_ = 0;
    std::optional<std::optional<std::string>> trash_;  // asked once per connection
    std::string_view step_;                            // the command being carried out, for errors
};

}  // namespace mail
