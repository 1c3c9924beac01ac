#include "mail/SmtpClient.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <optional>
#include <vector>

#include "jtext/jconvert.h"
#include "mail/HiddenErrors.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/OAuthSasl.h"
#include "mail/ReasonText.h"
#include "mail/Secrets.h"
#include "mail/SmtpAuth.h"
#include "mail/SmtpCapabilities.h"
#include "mail/SmtpMessage.h"
#include "mail/TcpStream.h"
#include "mail/TlsSetup.h"
#include "mail/TokenRefused.h"
#include "mail/TransferDecoding.h"

namespace mail {
namespace {

// A multi-line reply longer than this is no mail server talking.
constexpr int kMaxReplyLines = 1000;

// RFC 4954 4: the AUTH command with its initial response, CR LF included.
constexpr std::size_t kMaxAuthLine = 12288;

struct Reply {
    int code = 0;
    std::string text;  // every line of the reply, joined by a space
    std::vector<std::string> lines;
};

using reason::ServerReply;
using reason::Then;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// What the client was doing when a reply or the connection failed: "SMTP
// RCPT TOに失敗しました". Every error of an exchange begins with it.
std::string Failed(std::string_view step) {
    return reason::StepFailed("SMTP", step);
}

// Each step below takes `failing`, the sentence that says it failed
// (Failed("RCPT TO")), and puts whatever else it has to say after it.

// The server's answer where another was expected.
[[noreturn]] void Refused(const std::string& failing, const std::string& text) {
    throw MailError(Then(failing, ServerReply(text)), text);
}

// Runs one step of the exchange; a failure of the connection itself (no
// reply of the server's) is said with the step it broke.
template <typename Work>
auto During(const std::string& failing, Work work) {
    try {
        return work();
    } catch (const MailError& e) {
        if (!e.serverReply().empty()) {
            throw;
        }
        throw MailError(Then(failing, e.what()));
    }
}

// Reads one reply: "250-..." lines go on, "250 ..." or "250" ends it.
Reply ReadReply(LineConnection& connection, const std::string& failing) {
    return During(failing, [&] {
        Reply reply;
        for (int n = 0; n < kMaxReplyLines; ++n) {
            const std::string line = connection.ReadLine();
            reply.text += reply.text.empty() ? "" : " ";
            reply.text += line;
            reply.lines.push_back(line);
            if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]) ||
                (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
                throw MailError(
                    Then(failing, Then("解釈できない応答です", ServerReply(reply.text))),
                    reply.text);
            }
            if (line.size() == 3 || line[3] == ' ') {
                reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
                return reply;
            }
        }
        throw MailError("SMTPサーバーが1000行を超える応答を送ってきました");
    });
}

void Expect(const Reply& reply, std::initializer_list<int> codes, const std::string& failing) {
    for (const int code : codes) {
        if (reply.code == code) {
            return;
        }
    }
    Refused(failing, reply.text);
}

// The replies that judge the message for its recipient (RCPT TO, DATA, the
// end of the data): a refusal there is the message's, not the session's.
void ExpectTaken(const Reply& reply, std::initializer_list<int> codes, const std::string& failing) {
    for (const int code : codes) {
        if (reply.code == code) {
            return;
        }
    }
    throw MessageRefused(reply.code, Then(failing, ServerReply(reply.text)), reply.text);
}

// Sends `line` and reads its reply.
Reply Ask(LineConnection& connection, const std::string& line, const std::string& failing) {
    During(failing, [&] { connection.WriteLine(line); });
    return ReadReply(connection, failing);
}

std::string LocalHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

// The end of an exchange: 235 is success. A 334 asks for more than we have,
// so the exchange is cancelled ("*") before the caller's QUIT.
void ExpectAccepted(LineConnection& connection, const Reply& reply, const std::string& failing) {
    if (reply.code == 235) {
        return;
    }
    if (reply.code == 334) {
        During(failing, [&] { connection.WriteLine("*"); });
    }
    Refused(failing, reply.text);
}

Reply ExpectContinue(LineConnection& connection, const std::string& line,
                     const std::string& failing) {
    Reply reply = Ask(connection, line, failing);
    if (reply.code != 334) {
        Refused(failing, reply.text);
    }
    return reply;
}

// The mechanisms the server's EHLO listed, in its words.
std::string ListedMechanisms(const SmtpCapabilities& capabilities) {
    std::string list;
    for (const auto& name : capabilities.authMechanisms) {
        list += list.empty() ? "" : " ";
        list += name;
    }
    return list.empty() ? "なし" : reason::Their(list);
}

// A token may cross no network in the clear, whatever the user allowed for
// passwords: only a connection chosen plain to this machine carries one
// without TLS.
bool TokenMayGo(const SmtpSettings& settings, const std::string& host, bool secured) {
    return secured || (settings.security == SmtpSecurity::None && IsLoopbackHost(host));
}

std::string ServerText(const std::string& host) {
    return host.empty() ? std::string("サーバー") : reason::Utf8Text(host);
}

std::string TokenNotSent(const std::string& host) {
    return Then(
        "SMTPのアクセストークンを送りませんでした",
        ServerText(host) +
            "への接続は暗号化されていません(OAuth2のサインインにはSSL/TLSかSTARTTLSが必要です)");
}

// How an AUTH exchange with a token went, up to the server's last reply.
struct TokenOutcome {
    Reply reply;
    bool challenged = false;  // the server sent an error challenge first
    std::string challenge;    // that challenge decoded, when it was readable text
};

// Sends the token and answers the server's challenges: an empty one asks for
// an answer that did not fit on the AUTH line, one with content is an error
// report, answered so that the server sends its failure reply (RFC 7628
// 3.2.3); anything more is cancelled.
TokenOutcome ExchangeToken(LineConnection& connection, OAuthMechanism mechanism,
                           const std::string& answer) {
    const std::string command = "AUTH " + std::string(OAuthMechanismName(mechanism));
    const bool inlineAnswer = command.size() + 1 + answer.size() + 2 <= kMaxAuthLine;
    const std::string failing = Failed(command);
    TokenOutcome outcome;
    outcome.reply = Ask(connection, inlineAnswer ? command + " " + answer : command, failing);
    bool answered = inlineAnswer;
    bool cancelled = false;
    while (outcome.reply.code == 334) {
        const std::string& last = outcome.reply.lines.back();
        const std::string_view challenge =
            last.size() > 4 ? std::string_view(last).substr(4) : std::string_view();
        if (challenge.empty() && !answered) {
            answered = true;
            outcome.reply = Ask(connection, answer, failing);
        } else if (!challenge.empty() && !outcome.challenged) {
            outcome.challenged = true;
            outcome.challenge = DecodeOAuthChallenge(challenge);
            outcome.reply = Ask(connection, OAuthErrorAnswer(mechanism), failing);
        } else if (!cancelled) {
            cancelled = true;
            outcome.reply = Ask(connection, "*", failing);
        } else {
            throw MailError(Then(failing, Then("取り消した後もサーバーが続きを求めています",
                                               ServerReply(outcome.reply.text))),
                            outcome.reply.text);
        }
    }
    return outcome;
}

// 535 (RFC 4954) says the credentials were refused; any permanent failure
// after an error challenge is the same refusal in other words. 4xx is a
// server that cannot check now, and a token that may still be good.
bool RefusedToken(const TokenOutcome& outcome) {
    return outcome.reply.code == 535 || (outcome.challenged && outcome.reply.code / 100 == 5);
}

[[noreturn]] void ThrowSignInFailure(const TokenOutcome& outcome, const std::string& command) {
    std::string text = Then(Failed(command), ServerReply(outcome.reply.text));
    if (!outcome.challenge.empty()) {
        text = Then(text, "サーバーのエラー情報:" + reason::Their(outcome.challenge));
    }
    if (RefusedToken(outcome)) {
        throw TokenRefused(text, outcome.reply.text);
    }
    throw MailError(text, outcome.reply.text);
}

void AuthenticateWithToken(LineConnection& connection, const SmtpSettings& settings,
                           const SmtpPeer& peer, const Reply& ehlo) {
    if (!TokenMayGo(settings, peer.host, peer.secured)) {
        throw MailError(TokenNotSent(peer.host));
    }
    const auto capabilities = ParseEhloReply(ehlo.lines);
    if (!ListsOAuthMechanism(capabilities.authMechanisms)) {
        throw MailError(Then("SMTPサーバーがOAuth2のサインインに対応していません",
                             "サーバーが挙げた方式:" + ListedMechanisms(capabilities)),
                        ehlo.text);
    }
    const OAuthMechanism mechanism = ChooseOAuthMechanism(capabilities.authMechanisms);
    const std::string command = "AUTH " + std::string(OAuthMechanismName(mechanism));
    const OAuthLogin login{settings.username, *settings.accessToken, peer.host, settings.port};
    if (!IsUsableOAuthLogin(login)) {
        throw MailError(Then(
            "SMTP " + command + "をしませんでした",
            "アクセストークンがBearerトークンではないか、ユーザーIDに制御文字が含まれています"));
    }
    // SendOneMailOver hides the token in whatever this throws.
    const TokenOutcome outcome = ExchangeToken(
        connection, mechanism, jtext::Base64Encode(OAuthInitialResponse(mechanism, login)));
    if (outcome.reply.code != 235) {
        ThrowSignInFailure(outcome, command);
    }
}

// CRAM-MD5 (RFC 2195): the answer to the server's challenge, added to
// `secrets` with the digest in it.
void AnswerCramMd5(LineConnection& connection, const SmtpSettings& settings,
                   const std::string& command, const std::string& failing, Secrets& secrets) {
    const Reply challenge = ExpectContinue(connection, command, failing);
    // The challenge follows "334 " on the reply's last line.
    const std::string_view last = challenge.lines.back();
    const auto decoded = DecodeBase64Strict(last.size() > 4 ? last.substr(4) : std::string_view());
    if (!decoded || decoded->empty()) {
        During(failing, [&] { connection.WriteLine("*"); });
        throw MailError(Then(failing, Then("サーバーのチャレンジが空か、base64ではありません",
                                           ServerReply(challenge.text))),
                        challenge.text);
    }
    const std::string response = CramMd5Response(settings.username, settings.password, *decoded);
    secrets.Add(response.substr(settings.username.size() + 1));
    const std::string answer = jtext::Base64Encode(response);
    secrets.Add(answer);
    ExpectAccepted(connection, Ask(connection, answer, failing), failing);
}

void Authenticate(LineConnection& connection, const SmtpSettings& settings, const SmtpPeer& peer,
                  const Reply& ehlo) {
    if (settings.accessToken) {
        AuthenticateWithToken(connection, settings, peer, ehlo);
        return;
    }
    if (!peer.secured && !settings.allowPlainAuth && !IsLoopbackHost(peer.host)) {
        throw MailError(
            Then("SMTPのパスワードを送りませんでした",
                 ServerText(peer.host) +
                     "への接続は暗号化されておらず、サーバーはこのコンピューターにありません"
                     "(接続の保護にSSL/TLSかSTARTTLSを選んでください)"));
    }
    const auto capabilities = ParseEhloReply(ehlo.lines);
    const auto mechanism = ChooseAuthMechanism(capabilities, peer.secured);
    if (!mechanism) {
        throw MailError(Then("SMTPサーバーに使える認証方式がありません",
                             "サーバーが挙げた方式:" + ListedMechanisms(capabilities)),
                        ehlo.text);
    }
    const std::string command = "AUTH " + std::string(MechanismName(*mechanism));
    if (settings.username.find('\0') != std::string::npos ||
        settings.password.find('\0') != std::string::npos) {
        throw MailError(Then("SMTP " + command + "をしませんでした",
                             "ユーザーIDかパスワードにNULバイトが含まれています"));
    }
    Secrets secrets;
    secrets.Add(settings.password);
    secrets.Add(jtext::Base64Encode(settings.password));
    const reason::HidingSecrets hiding(secrets);
    const std::string failing = Failed(command);
    try {
        switch (*mechanism) {
            case SmtpAuthMechanism::Plain: {
                const std::string answer = jtext::Base64Encode(
                    std::string(1, '\0') + settings.username + '\0' + settings.password);
                secrets.Add(answer);
                ExpectAccepted(connection, Ask(connection, command + " " + answer, failing),
                               failing);
                break;
            }
            case SmtpAuthMechanism::Login:
                (void)ExpectContinue(connection, command, failing);
                (void)ExpectContinue(connection, jtext::Base64Encode(settings.username), failing);
                ExpectAccepted(connection,
                               Ask(connection, jtext::Base64Encode(settings.password), failing),
                               failing);
                break;
            case SmtpAuthMechanism::CramMd5:
                AnswerCramMd5(connection, settings, command, failing, secrets);
                break;
        }
    } catch (const MailError&) {
        RethrowHiddenAfter(secrets, failing);
    }
}

// What the user needs to hear when STARTTLS did not happen: nothing that
// needed the encryption went out.
std::string NothingSent(const SmtpSettings& settings) {
    if (settings.accessToken) {
        return "(メールもアクセストークンも送っていません)";
    }
    return settings.username.empty() ? "(メールは送っていません)"
                                     : "(メールもパスワードも送っていません)";
}

bool SignsIn(const SmtpSettings& settings) {
    return !settings.username.empty() || settings.accessToken.has_value();
}

// RFC 3207: STARTTLS after the first EHLO, then EHLO again, since nothing the
// server said in the clear can be trusted. Gives the second EHLO reply; never
// goes on without TLS.
Reply StartTls(LineConnection& connection, const SmtpSettings& settings, const SmtpPeer& peer,
               const Reply& ehlo, const std::string& helo) {
    if (ehlo.code != 250 || !ParseEhloReply(ehlo.lines).startTls) {
        throw MailError("SMTPサーバー" + (peer.host.empty() ? "" : reason::Utf8Text(peer.host)) +
                            "がSTARTTLSに対応していません" + NothingSent(settings),
                        ehlo.text);
    }
    const Reply reply = Ask(connection, "STARTTLS", Failed("STARTTLS"));
    if (reply.code != 220) {
        throw MailError(Then(Failed("STARTTLS") + NothingSent(settings), ServerReply(reply.text)),
                        reply.text);
    }
    UpgradeToTls(connection, peer.host, settings.tls, "SMTP STARTTLS");
    return Ask(connection, "EHLO " + helo, Failed("EHLO"));
}

// `tls`: the connection is under TLS already, so STARTTLS has nothing to do.
void Exchange(LineConnection& connection, const SmtpSettings& settings, SmtpPeer peer, bool tls,
              const std::vector<std::string>& recipients, const std::string& senderAddress,
              const std::string& data) {
    const Reply greeting = ReadReply(connection, "SMTPサーバーへの接続に失敗しました");
    if (greeting.code != 220) {
        throw MailError(Then("SMTPサーバーが接続を断りました", ServerReply(greeting.text)),
                        greeting.text);
    }
    const std::string helo = settings.heloName.empty() ? LocalHostName() : settings.heloName;
    Reply ehlo = Ask(connection, "EHLO " + helo, Failed("EHLO"));
    if (settings.security == SmtpSecurity::StartTls && !tls) {
        ehlo = StartTls(connection, settings, peer, ehlo, helo);
        peer.secured = true;
    }
    if (ehlo.code != 250) {
        if (SignsIn(settings)) {
            // Only EHLO can list AUTH: an old server that wants HELO takes
            // no password.
            throw MailError(Then("SMTPサーバーに使える認証方式がありません(EHLOを断られました)",
                                 ServerReply(ehlo.text)),
                            ehlo.text);
        }
        Expect(Ask(connection, "HELO " + helo, Failed("HELO")), {250}, Failed("HELO"));
    } else if (SignsIn(settings)) {
        Authenticate(connection, settings, peer, ehlo);
    }
    (void)Ask(connection, "RSET", Failed("RSET"));  // any answer will do
    const std::string mailFrom = Failed("MAIL FROM");
    Expect(Ask(connection, "MAIL FROM:<" + senderAddress + ">", mailFrom), {250}, mailFrom);
    const std::string rcptTo = Failed("RCPT TO");
    for (const auto& address : recipients) {
        ExpectTaken(Ask(connection, "RCPT TO:<" + address + ">", rcptTo), {250, 251}, rcptTo);
    }
    const std::string dataFailed = Failed("DATA");
    ExpectTaken(Ask(connection, "DATA", dataFailed), {354}, dataFailed);
    During(dataFailed, [&] { connection.Write(data); });
    ExpectTaken(Ask(connection, ".", dataFailed), {250},
                "SMTPサーバーがメールを受け取りませんでした");
}

}  // namespace

void SendOneMailOver(std::unique_ptr<ByteStream> stream, const SmtpSettings& settings,
                     const SmtpPeer& peer, const std::string& subject, const std::string& recipient,
                     const std::string& sender, const std::string& body, std::time_t now) {
    // Whether TLS is up is the stream's to say, whatever the caller thought.
    bool tls = IsTlsStream(*stream);
    if (settings.security == SmtpSecurity::SslTls && !tls) {
        stream = SecureFromTheStart(std::move(stream), peer.host, settings.tls, "SMTP");
        tls = true;
    }
    SmtpPeer secured = peer;
    secured.secured = peer.secured || tls;
    LineConnection connection(std::move(stream));
    const auto senderAddresses = Addresses(sender);
    const std::string data = ComposeData(ComposeHeaderLines(subject, recipient, sender, now), body);
    const auto session = [&] {
        try {
            Exchange(connection, settings, secured, tls, Addresses(recipient),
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
    };
    if (settings.accessToken) {
        // A server may echo the token in any reply; none of them carries it on.
        RunHiding(
            OAuthSecrets({settings.username, *settings.accessToken, peer.host, settings.port}),
            session);
    } else {
        session();
    }
    connection.Close();
}

void SendOneMailOver(std::unique_ptr<ByteStream> stream, const SmtpSettings& settings,
                     const std::string& subject, const std::string& recipient,
                     const std::string& sender, const std::string& body, std::time_t now) {
    SendOneMailOver(std::move(stream), settings, SmtpPeer{}, subject, recipient, sender, body, now);
}

void SendOneMail(const SmtpSettings& settings, const std::string& host, const std::string& subject,
                 const std::string& recipient, const std::string& sender, const std::string& body) {
    if (settings.accessToken && settings.security == SmtpSecurity::None &&
        !TokenMayGo(settings, host, false)) {
        throw MailError(TokenNotSent(host));
    }
    SendOneMailOver(std::make_unique<TcpStream>(host, settings.port, settings.options), settings,
                    SmtpPeer{host, false}, subject, recipient, sender, body, std::time(nullptr));
}

}  // namespace mail
