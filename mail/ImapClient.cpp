// The session of ImapClient: connecting, running a command to its tagged
// reply, the news in untagged data, selecting, searching, NOOP and LOGOUT.
#include "mail/ImapClient.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "mail/ImapClientSteps.h"
#include "mail/ImapSyntax.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/ReasonText.h"
#include "mail/TcpStream.h"
#include "mail/TlsSetup.h"

namespace mail {
namespace {

using imap::Failed;
using imap::NotUnderstood;
using imap::Refused;
using reason::ServerReply;
using reason::Then;

// RFC 7888: a literal of up to 4096 bytes needs no go-ahead where the
// server lists LITERAL-; with LITERAL+ none does.
constexpr std::size_t kLiteralMinusLimit = 4096;

// A value that is not a number, is zero or is above 4294967295 is no UID, and callers skip or zero
// it.
std::optional<std::uint32_t> Uid32(const ImapValue& value) {
    const auto n = value.Number();
    if (!n || *n == 0 || *n > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*n);
}

std::optional<std::uint32_t> CodeNumber(const ImapResponseCode& code) {
    // The code's argument text is wrapped as an atom so the same number rules apply; a missing or
    // zero argument gives nothing.
    return Uid32(ImapValue{ImapValue::Kind::Atom, code.args, {}, 0});
}

// The UIDs of an ESEARCH response (RFC 4731): "* ESEARCH (TAG "V5") UID ALL 3:5,9".
void AddSearchResult(const ImapResponse& response, std::vector<std::uint32_t>& uids,
                     std::size_t maxCount) {
    // A plain SEARCH lists UIDs one by one; values that are not valid UIDs are skipped rather than
    // refused.
    if (response.name == "SEARCH") {
        for (const auto& value : response.data) {
            if (const auto uid = Uid32(value)) {
                uids.push_back(*uid);
            }
        }
        return;
    }
    // ESEARCH data comes in label-value pairs; only the value after ALL is read, as a UID set
    // capped at maxCount, and other pairs are passed over. A set that cannot be read is an error
    // naming the line.
    for (std::size_t i = 0; i + 1 < response.data.size(); ++i) {
        if (response.data[i].Is("ALL")) {
            const auto set = ParseUidSet(response.data[i + 1].text, maxCount);
            if (!set) {
                throw MailError(NotUnderstood("UID SEARCH", response.line), response.line);
            }
            uids.insert(uids.end(), set->begin(), set->end());
        }
    }
}

}  // namespace

ImapClient::ImapClient() = default;
ImapClient::~ImapClient() = default;

bool ImapClient::Connected() const {
    return connection_ && connection_->IsOpen();
}

const ImapCapabilities& ImapClient::Capabilities() const {
    return capabilities_;
}

void ImapClient::Connect() {
    Disconnect();
    // With security None, a token is refused before any socket opens unless the token rules allow
    // it on an unsecured link.
    if (settings.accessToken && settings.security == ImapSecurity::None &&
        !imap::TokenMayGo(settings, false)) {
        throw MailError(imap::TokenNotSent(settings));
    }
    ConnectOver(std::make_unique<TcpStream>(settings.host, settings.port, settings.options));
}

void ImapClient::ConnectOver(std::unique_ptr<ByteStream> stream) {
    Disconnect();
    // All that was learned from the previous server is reset so none of it carries into this
    // session; tags start again at V1.
    capabilities_ = {};
    mailbox_ = {};
    selected_ = false;
    newMail_ = false;
    bye_.clear();
    trash_.reset();
    tagNumber_ = 0;
    // A stream already running TLS counts as secured. With SslTls a plain stream is wrapped before
    // the first byte is read, so the greeting is read inside TLS.
    bool secured = IsTlsStream(*stream);
    if (settings.security == ImapSecurity::SslTls && !secured) {
        stream = SecureFromTheStart(std::move(stream), settings.host, settings.tls, "IMAP");
        secured = true;
    }
    connection_ = std::make_unique<LineConnection>(std::move(stream));
    try {
        HidingToken([&] {
            const ImapResponse greeting = Next();
            // Only an untagged OK or PREAUTH greeting goes on to the login; BYE or anything else
            // is a refusal carrying the server's line.
            if (greeting.kind != ImapResponse::Kind::Untagged ||
                (greeting.status != "OK" && greeting.status != "PREAUTH")) {
                throw MailError(Then("IMAPサーバーが接続を断りました", ServerReply(greeting.line)),
                                greeting.line);
            }
            Login(greeting, secured);
        });
    } catch (const MailError&) {
        // Any failure of the greeting or the login closes the connection before rethrowing.
        Disconnect();
        throw;
    }
}

LineConnection& ImapClient::Open(std::string_view what) {
    if (!Connected()) {
        throw MailError(Then(Failed(what), "接続していません"));
    }
    return *connection_;
}

std::string ImapClient::NextTag() {
    // Tags run V1, V2, … within a connection.
    return "V" + std::to_string(++tagNumber_);
}

ImapResponse ImapClient::Next(const ImapLiteralRoute& route) {
    // A message up to the size cap goes to its sink whatever the cap.
    ImapReadLimits limits;
    // The reader's bound on a streamed literal is raised to maxMessageSize when that is larger, so
    // a message up to the cap reaches its sink; a larger default bound is kept.
    limits.maxStreamedLiteral =
        std::max<std::uint64_t>(limits.maxStreamedLiteral, settings.maxMessageSize);
    ImapResponse response = ReadImapResponse(*connection_, route, limits);
    // Every response passes through Absorb, including those read while Send waits for a
    // continuation, so the recorded state never misses news.
    Absorb(response);
    return response;
}

void ImapClient::Absorb(const ImapResponse& response) {
    // A CAPABILITY code can come on a tagged reply (after a login), so it is read before the
    // untagged-only filter below.
    if (response.code.name == "CAPABILITY") {
        capabilities_ = ImapCapabilities::FromWords(response.code.args);
        ++capabilityUpdates_;
    }
    if (response.kind != ImapResponse::Kind::Untagged) {
        return;
    }
    // At most one kind of news is taken from each response, in this order: a BYE that carries a
    // code is recorded only as the BYE.
    if (response.status == "BYE") {
        bye_ = response.line;
    } else if (response.code.name == "UIDVALIDITY") {
        mailbox_.uidValidity = CodeNumber(response.code).value_or(0);
    } else if (response.code.name == "UIDNEXT") {
        mailbox_.uidNext = CodeNumber(response.code);
    } else if (response.name == "CAPABILITY") {
        capabilities_ = ImapCapabilities::FromValues(response.data);
        ++capabilityUpdates_;
    } else if (response.number && response.name == "EXISTS") {
        // EXISTS is clamped to 32 bits. New mail is flagged only when the count grows: 10 then 12
        // sets it, 12 then 11 does not. The flag stays set until Select or SearchNewUids clears
        // it.
        const auto count = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(*response.number, std::numeric_limits<std::uint32_t>::max()));
        newMail_ = newMail_ || count > mailbox_.exists;
        mailbox_.exists = count;
    } else if (response.number && response.name == "RECENT") {
        newMail_ = newMail_ || *response.number > 0;
    } else if (response.number && response.name == "EXPUNGE" && mailbox_.exists > 0) {
        --mailbox_.exists;
    }
}

void ImapClient::Check(std::string_view what, const ImapResponse& tagged) const {
    if (tagged.status == "OK") {
        return;
    }
    // NO and BAD leave the connection open. Any other status, such as a tagged BYE or an unknown
    // word, means the two sides are out of step, so the connection is closed.
    if (tagged.status == "NO" || tagged.status == "BAD") {
        throw MailError(Refused(what, tagged.Words()), tagged.Words());
    }
    connection_->Close();
    throw MailError(NotUnderstood(what, tagged.line), tagged.line);
}

std::optional<ImapResponse> ImapClient::Send(const std::string& tag, const ImapCommand& command) {
    const bool plus = capabilities_.Has("LITERAL+");
    const bool minus = capabilities_.Has("LITERAL-");
    std::string pending = tag + " ";
    for (const auto& piece : command.Pieces()) {
        if (!piece.literal) {
            pending += piece.bytes;
            continue;
        }
        // The choice is made per literal: with LITERAL+ none waits, and with LITERAL- only those
        // up to 4096 bytes go at once, so a 5000-byte literal still waits for a continuation.
        const bool ahead = plus || (minus && piece.bytes.size() <= kLiteralMinusLimit);
        pending += "{" + std::to_string(piece.bytes.size()) + (ahead ? "+}\r\n" : "}\r\n");
        // The text so far, ending in the {n} or {n+} marker, must go out before the literal's
        // bytes; the rest of the command then gathers in `pending` again.
        connection_->Write(pending);
        pending.clear();
        if (!ahead) {
            // RFC 3501 7.5: the bytes go only once the server asks for them.
            for (;;) {
                // Untagged data that arrives while waiting is recorded by Next and not passed to
                // any handler.
                ImapResponse response = Next();
                if (response.kind == ImapResponse::Kind::Continuation) {
                    break;
                }
                if (response.kind == ImapResponse::Kind::Tagged) {
                    return response;  // refused before the literal was sent
                }
            }
        }
        connection_->Write(piece.bytes);
    }
    // The closing CRLF ends the command; a command without literals is sent in this single write.
    connection_->Write(pending + "\r\n");
    return std::nullopt;
}

ImapResponse ImapClient::ReadUpTo(const std::string& tag, const DataHandler& onData,
                                  const ImapLiteralRoute& route,
                                  const ContinuationHandler& onContinuation) {
    for (;;) {
        ImapResponse response = Next(route);
        if (response.kind == ImapResponse::Kind::Tagged) {
            // A tagged reply with another tag means the two sides disagree about which command is
            // running, so the connection cannot be trusted and is closed.
            if (response.tag != tag) {
                connection_->Close();
                throw MailError(NotUnderstood(step_, response.line), response.line);
            }
            return response;
        }
        if (response.kind == ImapResponse::Kind::Continuation) {
            // Continuations for literals are handled in Send; here one is expected only when a
            // handler is given (AUTHENTICATE), and otherwise it closes the connection.
            if (!onContinuation) {
                connection_->Close();
                throw MailError(NotUnderstood(step_, response.line), response.line);
            }
            // The handler's line answers the challenge, and reading then goes on toward the tagged
            // reply.
            connection_->WriteLine(onContinuation(response));
            continue;
        }
        if (onData) {
            onData(response);
        }
    }
}

ImapResponse ImapClient::Run(std::string_view what, const ImapCommand& command,
                             const DataHandler& onData, const ImapLiteralRoute& route,
                             const ContinuationHandler& onContinuation) {
    // Guarded closes the connection only when the exchange itself fails. Check runs after it, so a
    // NO or BAD throws with the connection still open.
    const ImapResponse tagged = Guarded(what, [&](LineConnection&) {
        const std::string tag = NextTag();
        // A tagged reply that came before a literal went out ends the command there and is checked
        // like any other.
        if (auto refused = Send(tag, command)) {
            return std::move(*refused);
        }
        return ReadUpTo(tag, onData, route, onContinuation);
    });
    Check(what, tagged);
    return tagged;
}

void ImapClient::RequireSelected(std::string_view what) const {
    if (!selected_) {
        throw MailError(Then(Failed(what), "フォルダーを選択していません"));
    }
}

ImapMailbox ImapClient::Select(std::string_view folder, ImapMode mode) {
    return HidingToken([&]() -> ImapMailbox {
        const std::string_view what = mode == ImapMode::ReadOnly ? "EXAMINE" : "SELECT";
        const auto name = EncodeMailboxName(folder);
        // A folder name that cannot be encoded, or that holds a NUL, stops the step before
        // anything is sent.
        if (!name || HoldsNul(*name)) {
            throw MailError(Then(Failed(what), "フォルダー名がUTF-8の文字列ではありません"));
        }
        // State is cleared before the command so that a failed SELECT leaves no folder selected;
        // the server's untagged data during it fills mailbox_ through Absorb.
        selected_ = false;
        mailbox_ = {};
        mailbox_.name = *name;
        mailbox_.readOnly = mode == ImapMode::ReadOnly;
        const ImapResponse tagged = Run(what, ImapCommand(what).AddString(*name));
        // A READ-ONLY code marks the folder read-only even after SELECT.
        if (tagged.code.name == "READ-ONLY") {
            mailbox_.readOnly = true;
        }
        selected_ = true;
        newMail_ = false;  // what the folder holds now is for the search to find
        return mailbox_;
    });
}

std::vector<std::uint32_t> ImapClient::SearchNewUids(std::uint32_t lastSeen) {
    return HidingToken([&] {
        RequireSelected("UID SEARCH");
        std::vector<std::uint32_t> uids;
        // At 4294967295, lastSeen + 1 would wrap to 0, giving the range 0:*.
        if (lastSeen == std::numeric_limits<std::uint32_t>::max()) {
            return uids;  // no UID can be above it
        }
        // The flag is cleared before the command, so an EXISTS that arrives during the search
        // still counts as news for the next Noop or Idle.
        newMail_ = false;
        const std::size_t maxCount = ImapReadLimits{}.maxValues;
        Run("UID SEARCH", ImapCommand("UID SEARCH UID " + std::to_string(lastSeen + 1) + ":*"),
            [&](const ImapResponse& response) {
                if (response.name == "SEARCH" || response.name == "ESEARCH") {
                    AddSearchResult(response, uids, maxCount);
                }
            });
        // A server may answer n:* with its highest UID even below n, so those are removed, then
        // sorted and deduplicated. With lastSeen 10, a reply of 9 gives nothing and a reply of 12
        // 11 12 gives 11 12.
        std::erase_if(uids, [&](std::uint32_t uid) { return uid <= lastSeen; });
        std::sort(uids.begin(), uids.end());
        uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
        return uids;
    });
}

bool ImapClient::Noop() {
    return HidingToken([&] {
        Run("NOOP", ImapCommand("NOOP"));
        // Noop reports the flag without clearing it; only Select and SearchNewUids clear it.
        return newMail_;
    });
}

void ImapClient::Disconnect() {
    // After a BYE the server has ended the session, so no LOGOUT is written.
    if (Connected() && bye_.empty()) {
        try {
            connection_->WriteLine(NextTag() + " LOGOUT");
        } catch (const MailError&) {
            // Closing is all that is left to do.
        }
    }
    if (connection_) {
        connection_->Close();
    }
    // Only the connection and selected_ are reset here; mailbox_, capabilities_ and bye_ keep
    // their values until the next ConnectOver.
    connection_.reset();
    selected_ = false;
}

}  // namespace mail
