#include "mail/Pop3Client.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "jtext/jconvert.h"
#include "mail/HiddenErrors.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/MessagePruner.h"
#include "mail/OAuthSasl.h"
#include "mail/Pop3Capabilities.h"
#include "mail/Pop3OAuth.h"
#include "mail/ReasonText.h"
#include "mail/Secrets.h"
#include "mail/SmtpAuth.h"
#include "mail/TcpStream.h"
#include "mail/TlsSetup.h"
#include "mail/TokenRefused.h"

namespace mail {
namespace {

using reason::ServerReply;
using reason::StepFailed;
using reason::Then;

std::string Failed(std::string_view step) {
    return StepFailed("POP3", step);
}

// A reply that is neither "+OK" nor "-ERR" where one of them belongs.
std::string NotUnderstood(std::string_view step, std::string_view reply) {
    return Then(Failed(step), Then("解釈できない応答です", ServerReply(reply)));
}

std::string Refused(std::string_view step, std::string_view reply) {
    return Then(Failed(step), ServerReply(reply));
}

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
        throw MailError(Then(Failed("APOP"), "MD5が使えません"));
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0f];
    }
    return out;
}

std::string_view RetrievalName(bool top) {
    return top ? "TOP" : "RETR";
}

// A token may cross no network in the clear, whatever the user chose for
// passwords: only a connection chosen plain to this machine carries one
// without TLS.
bool TokenMayGo(const Pop3Settings& settings, bool secured) {
    return secured || (settings.security == Pop3Security::None && IsLoopbackHost(settings.host));
}

OAuthLogin TokenLogin(const Pop3Settings& settings) {
    return {settings.username, settings.accessToken.value_or(""), settings.host, settings.port};
}

std::string TokenNotSent(const Pop3Settings& settings) {
    return Then(
        "POP3のアクセストークンを送りませんでした",
        reason::Utf8Text(settings.host) +
            "への接続は暗号化されていません(OAuth2のサインインにはSSL/TLSかSTARTTLSが必要です)");
}

// The mechanism for the server's SASL list. Some servers list no SASL line
// at all and still take XOAUTH2; one that lists others but no OAuth2
// mechanism would only refuse.
OAuthMechanism TokenMechanism(const Pop3Capabilities& capabilities) {
    const auto& listed = capabilities.saslMechanisms;
    if (!listed.empty() && !ListsOAuthMechanism(listed)) {
        std::string names;
        for (const auto& name : listed) {
            names += (names.empty() ? "" : " ") + name;
        }
        throw MailError(Then("POP3サーバーがOAuth2のサインインに対応していません",
                             ServerReply("SASL " + names)));
    }
    return ChooseOAuthMechanism(listed);
}

[[noreturn]] void ThrowSignInFailure(const Pop3OAuthOutcome& outcome, std::string_view command,
                                     bool mechanismListed) {
    std::string text = Refused(command, outcome.reply);
    if (!outcome.challenge.empty()) {
        text = Then(text, "サーバーのエラー情報:" + reason::Their(outcome.challenge));
    }
    if (Pop3RefusedToken(outcome, mechanismListed)) {
        throw TokenRefused(text, outcome.reply);
    }
    throw MailError(text, outcome.reply);
}

std::string SizeText(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + "バイト";
}

}  // namespace

Pop3Client::Pop3Client() = default;
Pop3Client::~Pop3Client() = default;

// A server may echo the token at any step of the session, not only at the
// sign-in: no error that leaves the client carries it, neither in the
// server's bytes nor in the sentence made of them.
template <typename Step>
auto Pop3Client::HidingToken(Step step) {
    if (!settings.accessToken) {
        return step();
    }
    const Secrets secrets = OAuthSecrets(TokenLogin(settings));
    const reason::HidingSecrets hiding(secrets);
    try {
        return step();
    } catch (const MailError&) {
        RethrowHidden(secrets);
    }
}

bool Pop3Client::Connected() const {
    return connection_ && connection_->IsOpen();
}

void Pop3Client::Connect() {
    Disconnect();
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
    capabilities_ = {};
    ForgetPipeline();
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

template <typename Exchange>
auto Pop3Client::Guarded(std::string_view what, Exchange exchange) {
    LineConnection& connection = Open(what);
    step_ = what;
    try {
        return exchange(connection);
    } catch (const MailError& error) {
        if (!connection.IsOpen()) {
            ForgetPipeline();
        }
        if (!error.serverReply().empty()) {
            throw;  // the server answered: the conversation is still in step
        }
        connection.Close();
        ForgetPipeline();
        throw MailError(Then(Failed(step_), error.what()));
    }
}

std::string Pop3Client::Command(const std::string& line, std::string_view what, bool leavePlan) {
    const std::string reply = Guarded(what, [&](LineConnection& connection) {
        if (leavePlan) {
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
    capabilities_ = {};
    capabilities_ = Guarded("CAPA", [&](LineConnection& connection) {
        connection.WriteLine("CAPA");
        const std::string reply = connection.ReadLine();
        if (reply.starts_with("-ERR")) {
            return Pop3Capabilities{};  // RFC 2449: a server without CAPA lists nothing
        }
        if (!IsPositive(reply)) {
            connection.Close();
            throw MailError(NotUnderstood("CAPA", reply), reply);
        }
        std::string content;
        connection.ReadMultiline([&content](std::string_view piece) {
            content.append(
                piece.substr(0, kMaxCapaReply - std::min(content.size(), kMaxCapaReply)));
        });
        return ParseCapaReply(content);
    });
    return capabilities_;
}

void Pop3Client::ForgetPipeline() {
    outstanding_.clear();
    plan_.clear();
}

std::size_t Pop3Client::RetrievalsOutstanding() const {
    return static_cast<std::size_t>(
        std::count_if(outstanding_.begin(), outstanding_.end(),
                      [](const Request& r) { return r.kind != Kind::Dele; }));
}

void Pop3Client::ReadDeleReply(LineConnection& connection) {
    step_ = "DELE";
    const std::string reply = connection.ReadLine();
    outstanding_.pop_front();
    if (!IsPositive(reply)) {
        // The caller went on as if the message were gone: QUIT would commit
        // a session that is not what it believes.
        connection.Close();
        ForgetPipeline();
        throw MailError(Refused("DELE", reply), reply);
    }
}

void Pop3Client::SkipRetrieval(LineConnection& connection) {
    step_ = RetrievalName(outstanding_.front().kind == Kind::Top);
    const std::string reply = connection.ReadLine();
    outstanding_.pop_front();
    if (reply.starts_with("-ERR")) {
        return;
    }
    if (!IsPositive(reply)) {
        connection.Close();
        ForgetPipeline();
        throw MailError(NotUnderstood(step_, reply), reply);
    }
    connection.ReadMultiline([](std::string_view) {});
}

void Pop3Client::ReadOutstanding() {
    while (!outstanding_.empty()) {
        LineConnection& connection = *connection_;
        if (outstanding_.front().kind == Kind::Dele) {
            ReadDeleReply(connection);
        } else {
            SkipRetrieval(connection);
        }
    }
}

void Pop3Client::LeavePlan() {
    ReadOutstanding();
    plan_.clear();
}

void Pop3Client::SendRetrieval(LineConnection& connection, Request request) {
    const auto command = [](const Request& r) {
        return r.kind == Kind::Top ? "TOP " + std::to_string(r.number) + " 0\r\n"
                                   : "RETR " + std::to_string(r.number) + "\r\n";
    };
    const auto next = std::find_if(outstanding_.begin(), outstanding_.end(),
                                   [](const Request& r) { return r.kind != Kind::Dele; });
    const bool sentAhead =
        next != outstanding_.end() && next->kind == request.kind && next->number == request.number;
    const bool planned = next == outstanding_.end() && !plan_.empty() &&
                         plan_.front().kind == request.kind &&
                         plan_.front().number == request.number;
    if (!sentAhead && !planned) {
        const std::string_view what = step_;
        LeavePlan();
        step_ = what;
        connection.Write(command(request));
        outstanding_.push_back(request);
        return;
    }
    // One write for the whole batch: one segment on the wire, not one each.
    std::string batch;
    while (!plan_.empty() && RetrievalsOutstanding() < kPipelineWindow + 1) {
        batch += command(plan_.front());
        outstanding_.push_back(plan_.front());
        plan_.pop_front();
    }
    if (!batch.empty()) {
        connection.Write(batch);
    }
}

void Pop3Client::ReadUpToRetrieval(LineConnection& connection) {
    while (outstanding_.front().kind == Kind::Dele) {
        ReadDeleReply(connection);
    }
}

void Pop3Client::PlanRetrievals(std::vector<int> numbers, Fetch fetch) {
    return HidingToken([&]() -> void {
        const Kind kind = fetch == Fetch::HeadersOnly ? Kind::Top : Kind::Retr;
        // Retrievals already sent that the new plan begins with stay where they
        // are; any others are read and thrown away.
        std::size_t kept = 0;
        bool prefix = true;
        for (const Request& r : outstanding_) {
            if (r.kind == Kind::Dele) {
                continue;
            }
            if (kept < numbers.size() && r.kind == kind && r.number == numbers[kept]) {
                ++kept;
            } else {
                prefix = false;
                break;
            }
        }
        if (!prefix) {
            Guarded("RETR", [&](LineConnection&) { ReadOutstanding(); });
            kept = 0;
        }
        plan_.clear();
        if (!capabilities_.pipelining) {
            return;  // one command at a time, as they are asked for
        }
        for (std::size_t i = kept; i < numbers.size(); ++i) {
            plan_.push_back(Request{kind, numbers[i]});
        }
    });
}

std::optional<std::vector<UniqueId>> Pop3Client::ListUniqueIds() {
    return HidingToken([&]() -> std::optional<std::vector<UniqueId>> {
        return Guarded(
            "UIDL", [&](LineConnection& connection) -> std::optional<std::vector<UniqueId>> {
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

void Pop3Client::Login(const std::string& greeting, bool secured) {
    Pop3Capabilities capabilities = ReadCapabilities();
    if (settings.security == Pop3Security::StartTls && !secured) {
        if (!capabilities.stls) {
            throw MailError(Then(Failed("STLS"), "サーバーがSTLSに対応していません"));
        }
        Command("STLS", "STLS");
        UpgradeToTls(*connection_, settings.host, settings.tls, "POP3 STLS");
        secured = true;
        // RFC 2595: what the server offered before TLS no longer holds.
        capabilities = ReadCapabilities();
    }
    if (settings.accessToken) {
        LoginWithToken(capabilities, secured);
        return;
    }
    const std::string& user = settings.username;
    const std::string& password = settings.password;
    if (!secured && settings.security != Pop3Security::None && !IsLoopbackHost(settings.host)) {
        throw MailError(
            Then("POP3のパスワードを送りませんでした",
                 reason::Utf8Text(settings.host) +
                     "への接続は暗号化されておらず、サーバーはこのコンピューターにありません"));
    }
    if ((user + password).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw MailError(Then("POP3のログインをしませんでした",
                             "ユーザーIDかパスワードに改行かNULバイトが含まれています"));
    }
    Secrets secrets;
    secrets.Add(password);
    secrets.Add(jtext::Base64Encode(password));
    const reason::HidingSecrets hiding(secrets);
    // Runs one step of the login; an error text never carries a secret.
    const auto step = [&](std::string_view what, const auto& exchange) {
        try {
            exchange();
        } catch (const MailError& error) {
            const std::string prefix = Failed(what);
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
                Then(Failed("APOP"),
                     Then("サーバーがAPOPに対応していません(挨拶にタイムスタンプがありません)",
                          ServerReply(greeting))),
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
                throw MailError(Refused("AUTH PLAIN", reply), reply);
            }
        });
        return;
    }
    Command("USER " + user, "USER");
    step("PASS", [&] { Command("PASS " + password, "PASS"); });
}

void Pop3Client::LoginWithToken(const Pop3Capabilities& capabilities, bool secured) {
    if (!TokenMayGo(settings, secured)) {
        throw MailError(TokenNotSent(settings));
    }
    const OAuthLogin login = TokenLogin(settings);
    const OAuthMechanism mechanism = TokenMechanism(capabilities);
    // A literal: Guarded keeps the name for later errors.
    const std::string_view command =
        mechanism == OAuthMechanism::OAuthBearer ? "AUTH OAUTHBEARER" : "AUTH XOAUTH2";
    if (!IsUsableOAuthLogin(login)) {
        throw MailError(Then(
            "POP3 " + std::string(command) + "をしませんでした",
            "アクセストークンがBearerトークンではないか、ユーザーIDに制御文字が含まれています"));
    }
    const std::string answer = jtext::Base64Encode(OAuthInitialResponse(mechanism, login));
    // ConnectOver hides the token in whatever this throws.
    const Pop3OAuthOutcome outcome = Guarded(command, [&](LineConnection& connection) {
        return RunPop3OAuth(connection, mechanism, answer);
    });
    if (!IsPositive(outcome.reply)) {
        ThrowSignInFailure(outcome, command, capabilities.HasSasl(OAuthMechanismName(mechanism)));
    }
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
        return message ? std::move(*message) : Message{};
    });
}

void Pop3Client::Delete(int number) {
    return HidingToken([&]() -> void {
        const std::string line = "DELE " + std::to_string(number);
        deletionMarked_ = true;
        if (capabilities_.pipelining && !outstanding_.empty()) {
            Guarded("DELE", [&](LineConnection& connection) {
                connection.WriteLine(line);
                outstanding_.push_back(Request{Kind::Dele, number});
            });
            return;
        }
        Command(line, "DELE", false);
    });
}

void Pop3Client::Disconnect() {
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
    const bool committing = std::exchange(deletionMarked_, false);
    if (Connected() && committing) {
        // The deletions take effect with the QUIT (RFC 1939, UPDATE state):
        // only its positive reply says they did.
        try {
            Command("QUIT", "QUIT", false);
        } catch (const MailError&) {
            if (connection_) {
                connection_->Close();
            }
            connection_.reset();
            throw;
        }
    } else if (Connected()) {
        try {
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
