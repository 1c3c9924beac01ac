/*
 * Carries out the POP3 session: connecting, the greeting, the commands after login, retrievals and
 * the closing QUIT. Connect or ConnectOver wraps the stream in a LineConnection and hands the
 * greeting to Login. Every later exchange runs inside Guarded, which needs an open connection,
 * records the command in step_ and closes on a failure of the connection itself. It also runs
 * inside HidingToken when an access token is set. Retrievals share outstanding_ with the pipeline
 * members, so a reply is read only after those sent before it; Disconnect drains them before QUIT.
 */
#include "mail/Pop3Client.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/MessagePruner.h"
#include "mail/Pop3Capabilities.h"
#include "mail/Pop3ClientSteps.h"
#include "mail/ReasonText.h"
#include "mail/TcpStream.h"
#include "mail/TlsSetup.h"

namespace mail {
namespace {

using pop3::Failed;
using pop3::IsPositive;
using pop3::NotUnderstood;
using pop3::Refused;
using pop3::RetrievalName;
using pop3::TokenMayGo;
using pop3::TokenNotSent;
using reason::ServerReply;
using reason::Then;

// The message count: the first number after "+OK".
std::optional<int> StatCount(std::string_view reply) {
    // Only called with a reply that passed IsPositive, so the first three bytes are "+OK": "+OK 5
    // 1200" gives 5, while "+OK5" gives nothing because at least one space must follow.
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
    // A number too large for int makes from_chars fail, and digits followed by anything but a
    // space or the end, as in "12x", are rejected too.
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

// The default limit of 256 << 20 bytes is a whole number of MiB and shows as "256 MiB"; 1,000,000
// is not and shows as a byte count.
std::string SizeText(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + "バイト";
}

}  // namespace

Pop3Client::Pop3Client() = default;
Pop3Client::~Pop3Client() = default;

bool Pop3Client::Connected() const {
    return connection_ && connection_->IsOpen();
}

void Pop3Client::Connect() {
    // Ends any earlier session, with its QUIT, before anything else is checked.
    Disconnect();
    // The token check comes before the TCP connection, so a token that may not go over a plain
    // connection never causes one to be opened.
    if (settings.accessToken && settings.security == Pop3Security::None &&
        !TokenMayGo(settings, false)) {
        throw MailError(TokenNotSent(settings));
    }
    ConnectOver(std::make_unique<TcpStream>(settings.host, settings.port, settings.options));
}

const Pop3Capabilities& Pop3Client::Capabilities() const {
    return capabilities_;
}

void Pop3Client::ConnectOver(std::unique_ptr<ByteStream> stream) {
    deletionMarked_ = false;
    Disconnect();
    // Capabilities and pipeline state of any earlier session are dropped so they cannot apply to
    // the new server.
    capabilities_ = {};
    ForgetPipeline();
    // A stream that is already TLS counts as secured for the login rules; with SslTls, a plain
    // stream is wrapped before the greeting is read.
    bool secured = IsTlsStream(*stream);
    if (settings.security == Pop3Security::SslTls && !secured) {
        stream = SecureFromTheStart(std::move(stream), settings.host, settings.tls, "POP3");
        secured = true;
    }
    connection_ = std::make_unique<LineConnection>(std::move(stream));
    try {
        HidingToken([&] {
            const std::string greeting = connection_->ReadLine();
            if (!IsPositive(greeting)) {
                throw MailError(Then("POP3サーバーが接続を断りました", ServerReply(greeting)),
                                greeting);
            }
            Login(greeting, secured);
        });
    } catch (const MailError&) {
        // Any MailError from the greeting or the login closes the connection before it is
        // rethrown, so a failed connect leaves nothing open.
        Disconnect();
        throw;
    }
}

LineConnection& Pop3Client::Open(std::string_view what) {
    if (!Connected()) {
        throw MailError(Then(Failed(what), "接続していません"));
    }
    return *connection_;
}

// The exchange runs in Guarded, so a lost connection closes it; a negative reply is thrown after
// Guarded with the reply attached, and the connection stays open.
std::string Pop3Client::Command(const std::string& line, std::string_view what, bool leavePlan) {
    const std::string reply = Guarded(what, [&](LineConnection& connection) {
        if (leavePlan) {
            // LeavePlan reads and drops the outstanding replies; step_ is set again afterwards, so
            // an error in this exchange names this command.
            LeavePlan();
            step_ = what;
        }
        connection.WriteLine(line);
        return connection.ReadLine();
    });
    if (!IsPositive(reply)) {
        throw MailError(Refused(what, reply), reply);
    }
    return reply;
}

Pop3Capabilities Pop3Client::ReadCapabilities() {
    // Cleared first so that Capabilities() reports nothing if the exchange below throws.
    capabilities_ = {};
    capabilities_ = Guarded("CAPA", [&](LineConnection& connection) {
        connection.WriteLine("CAPA");
        const std::string reply = connection.ReadLine();
        if (reply.starts_with("-ERR")) {
            return Pop3Capabilities{};  // RFC 2449: a server without CAPA lists nothing
        }
        if (!IsPositive(reply)) {
            // Closed here because the error carries the reply, so Guarded would rethrow it without
            // closing, though the conversation is out of step.
            connection.Close();
            throw MailError(NotUnderstood("CAPA", reply), reply);
        }
        std::string content;
        connection.ReadMultiline([&content](std::string_view piece) {
            // Once content holds kMaxCapaReply bytes, later pieces append nothing but are still
            // read; with 65,000 bytes held, a 1,000-byte piece adds 536.
            content.append(
                piece.substr(0, kMaxCapaReply - std::min(content.size(), kMaxCapaReply)));
        });
        return ParseCapaReply(content);
    });
    return capabilities_;
}

std::optional<std::vector<UniqueId>> Pop3Client::ListUniqueIds() {
    return HidingToken([&]() -> std::optional<std::vector<UniqueId>> {
        return Guarded(
            "UIDL", [&](LineConnection& connection) -> std::optional<std::vector<UniqueId>> {
                // Pipelined replies are drained before UIDL is written, since its reply must be
                // the next line read.
                LeavePlan();
                step_ = "UIDL";
                connection.WriteLine("UIDL");
                const std::string reply = connection.ReadLine();
                if (reply.starts_with("-ERR")) {
                    return std::nullopt;
                }
                if (!IsPositive(reply)) {
                    connection.Close();
                    throw MailError(NotUnderstood("UIDL", reply), reply);
                }
                UidlListReader reader;
                connection.ReadMultiline([&reader](std::string_view piece) { reader.Feed(piece); });
                return reader.Finish();
            });
    });
}

int Pop3Client::CheckMessages() {
    return HidingToken([&]() -> int {
        const std::string reply = Command("STAT", "STAT");
        const auto count = StatCount(reply);
        if (!count) {
            throw MailError(NotUnderstood("STAT", reply), reply);
        }
        return *count;
    });
}

bool Pop3Client::Receive(Kind kind, int number, const std::function<void(std::string_view)>& sink) {
    const std::string_view what = RetrievalName(kind == Kind::Top);
    return Guarded(what, [&](LineConnection& connection) {
        // SendRetrieval queues this request in outstanding_, perhaps with commands sent ahead;
        // ReadUpToRetrieval reads the replies queued before it, so the next line is this request's
        // reply and pop_front removes it.
        SendRetrieval(connection, Request{kind, number});
        ReadUpToRetrieval(connection);
        step_ = what;
        const std::string reply = connection.ReadLine();
        outstanding_.pop_front();
        if (reply.starts_with("-ERR")) {
            return false;
        }
        if (!IsPositive(reply)) {
            connection.Close();
            throw MailError(NotUnderstood(what, reply), reply);
        }
        std::size_t size = 0;
        bool tooLarge = false;
        connection.ReadMultiline([&](std::string_view piece) {
            size += piece.size();
            // Once the running size passes the limit, nothing more reaches the sink, not even the
            // piece that crossed it; with a 10 MiB limit, a 12 MiB message hands on only the
            // pieces ending within 10 MiB, yet all 12 MiB are read.
            tooLarge = tooLarge || size > settings.maxMessageSize;
            if (!tooLarge) {
                sink(piece);
            }
        });
        if (tooLarge) {
            // Read to its end: the conversation is in step, and Guarded lets
            // an error with a server reply pass without closing.
            throw MessageTooLarge(
                number, settings.maxMessageSize,
                Then(Failed(what), "メール" + std::to_string(number) + "が上限の" +
                                       SizeText(settings.maxMessageSize) + "を超えています"),
                reply);
        }
        return true;
    });
}

std::optional<std::string> Pop3Client::RetrieveRaw(int number) {
    return HidingToken([&]() -> std::optional<std::string> {
        std::string raw;
        // The whole content is held in raw, up to maxMessageSize bytes.
        if (!Receive(Kind::Retr, number, [&raw](std::string_view piece) { raw.append(piece); })) {
            return std::nullopt;
        }
        return raw;
    });
}

std::optional<Message> Pop3Client::TryRetrieve(int number) {
    return HidingToken([&]() -> std::optional<Message> {
        MessagePruner pruner;
        if (!Receive(Kind::Retr, number,
                     [&pruner](std::string_view piece) { pruner.Feed(piece); })) {
            return std::nullopt;
        }
        return ParseMessage(pruner.Finish());
    });
}

std::optional<Message> Pop3Client::TryRetrieveHeaders(int number) {
    return HidingToken([&]() -> std::optional<Message> {
        MessagePruner pruner;
        if (!Receive(Kind::Top, number,
                     [&pruner](std::string_view piece) { pruner.Feed(piece); })) {
            return std::nullopt;
        }
        Message message = ParseMessage(pruner.Finish());
        // A multipart header with no body may still read as parts, and a server
        // may send a line or two beyond "0": the body is not what was asked for.
        message.parts.clear();
        message.bodyLines.clear();
        return message;
    });
}

Message Pop3Client::Retrieve(int number) {
    return HidingToken([&]() -> Message {
        std::optional<Message> message = TryRetrieve(number);
        // A negative reply becomes a default-constructed Message.
        return message ? std::move(*message) : Message{};
    });
}

void Pop3Client::Disconnect() {
    // Draining the outstanding replies can surface a refused DELE or a lost connection; then the
    // connection is closed without QUIT and the error goes on.
    if (Connected() && !outstanding_.empty()) {
        try {
            Guarded("QUIT", [&](LineConnection&) { ReadOutstanding(); });
        } catch (const MailError&) {
            // Closed without QUIT: nothing of the session is committed.
            connection_->Close();
            connection_.reset();
            ForgetPipeline();
            throw;
        }
    }
    plan_.clear();
    // Reset here so that a later Disconnect does not await QUIT for this session again.
    const bool committing = std::exchange(deletionMarked_, false);
    if (Connected() && committing) {
        // The deletions take effect with the QUIT (RFC 1939, UPDATE state):
        // only its positive reply says they did.
        try {
            // leavePlan is false: the plan was just cleared and the outstanding replies read.
            Command("QUIT", "QUIT", false);
        } catch (const MailError&) {
            // The connection is dropped whether the QUIT was refused or lost, so Connected() is
            // false when the error reaches the caller.
            if (connection_) {
                connection_->Close();
            }
            connection_.reset();
            throw;
        }
    } else if (Connected()) {
        try {
            // Without deletions, the QUIT reply is not awaited and a failed write is ignored, so
            // this path does not throw.
            connection_->WriteLine("QUIT");
        } catch (const MailError&) {
            // Closing is all that is left to do.
        }
    }
    if (connection_) {
        connection_->Close();
    }
    connection_.reset();
}

}  // namespace mail
