#include "mail/SmtpClient.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <vector>

#include "jtext/jconvert.h"
#include "mail/HiddenErrors.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/OAuthSasl.h"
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

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads one reply: "250-..." lines go on, "250 ..." or "250" ends it.
Reply ReadReply(LineConnection& connection) {
    Reply reply;
    for (int n = 0; n < kMaxReplyLines; ++n) {
        const std::string line = connection.ReadLine();
        reply.text += reply.text.empty() ? "" : " ";
        reply.text += line;
        reply.lines.push_back(line);
        if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]) ||
            (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            throw MailError(reply.text, reply.text);  // not an SMTP reply
        }
        if (line.size() == 3 || line[3] == ' ') {
            reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
            return reply;
        }
    }
    throw MailError("The SMTP server sent a reply of more than 1000 lines");
}

void Expect(const Reply& reply, std::initializer_list<int> codes) {
    for (const int code : codes) {
        if (reply.code == code) {
            return;
        }
    }
    throw MailError(reply.text, reply.text);
}

// The replies that judge the message for its recipient (RCPT TO, DATA, the
// end of the data): a refusal there is the message's, not the session's.
void ExpectTaken(const Reply& reply, std::initializer_list<int> codes) {
    for (const int code : codes) {
        if (reply.code == code) {
            return;
        }
    }
    throw MessageRefused(reply.code, reply.text);
}

Reply Ask(LineConnection& connection, const std::string& line) {
    connection.WriteLine(line);
    return ReadReply(connection);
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
void ExpectAccepted(LineConnection& connection, const Reply& reply) {
    if (reply.code == 235) {
        return;
    }
    if (reply.code == 334) {
        connection.WriteLine("*");
    }
    throw MailError(reply.text, reply.text);
}

Reply ExpectContinue(LineConnection& connection, const std::string& line) {
    Reply reply = Ask(connection, line);
    if (reply.code != 334) {
        throw MailError(reply.text, reply.text);
    }
    return reply;
}

std::string ListedMechanisms(const SmtpCapabilities& capabilities) {
    std::string list;
    for (const auto& name : capabilities.authMechanisms) {
        list += list.empty() ? "" : " ";
        list += name;
    }
    return list.empty() ? "none" : list;
}

// A token may cross no network in the clear, whatever the user allowed for
// passwords: only a connection chosen plain to this machine carries one
// without TLS.
bool TokenMayGo(const SmtpSettings& settings, const std::string& host, bool secured) {
    return secured || (settings.security == SmtpSecurity::None && IsLoopbackHost(host));
}

std::string TokenNotSent(const std::string& host) {
    return "The SMTP access token was not sent: the connection to " +
           (host.empty() ? std::string("the server") : host) +
           " is not encrypted; OAuth2 sign-in needs SSL/TLS or STARTTLS";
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
    TokenOutcome outcome;
    outcome.reply = Ask(connection, inlineAnswer ? command + " " + answer : command);
    bool answered = inlineAnswer;
    bool cancelled = false;
    while (outcome.reply.code == 334) {
        const std::string& last = outcome.reply.lines.back();
        const std::string_view challenge =
            last.size() > 4 ? std::string_view(last).substr(4) : std::string_view();
        if (challenge.empty() && !answered) {
            answered = true;
            outcome.reply = Ask(connection, answer);
        } else if (!challenge.empty() && !outcome.challenged) {
            outcome.challenged = true;
            outcome.challenge = DecodeOAuthChallenge(challenge);
            outcome.reply = Ask(connection, OAuthErrorAnswer(mechanism));
        } else if (!cancelled) {
            cancelled = true;
            outcome.reply = Ask(connection, "*");
        } else {
            throw MailError(
                "the server goes on asking after the exchange was cancelled: " + outcome.reply.text,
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
    std::string text = "SMTP " + command + " failed: " + outcome.reply.text;
    if (!outcome.challenge.empty()) {
        text += " (the server said: " + outcome.challenge + ")";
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
        throw MailError("The SMTP server offers no OAuth2 sign-in (it listed: " +
                            ListedMechanisms(capabilities) + ")",
                        ehlo.text);
    }
    const OAuthMechanism mechanism = ChooseOAuthMechanism(capabilities.authMechanisms);
    const std::string command = "AUTH " + std::string(OAuthMechanismName(mechanism));
    const OAuthLogin login{settings.username, *settings.accessToken, peer.host, settings.port};
    if (!IsUsableOAuthLogin(login)) {
        throw MailError("SMTP " + command +
                        " was not tried: the access token is not a bearer token, or the user "
                        "name holds a control character");
    }
    // SendOneMailOver hides the token in whatever this throws.
    TokenOutcome outcome;
    try {
        outcome = ExchangeToken(connection, mechanism,
                                jtext::Base64Encode(OAuthInitialResponse(mechanism, login)));
    } catch (const MailError& e) {
        throw MailError("SMTP " + command + " failed: " + e.what(), e.serverReply());
    }
    if (outcome.reply.code != 235) {
        ThrowSignInFailure(outcome, command);
    }
}

void Authenticate(LineConnection& connection, const SmtpSettings& settings, const SmtpPeer& peer,
                  const Reply& ehlo) {
    if (settings.accessToken) {
        AuthenticateWithToken(connection, settings, peer, ehlo);
        return;
    }
    if (!peer.secured && !settings.allowPlainAuth && !IsLoopbackHost(peer.host)) {
        throw MailError("The SMTP password was not sent: the connection to " +
                        (peer.host.empty() ? std::string("the server") : peer.host) +
                        " is not encrypted and the server is not on this machine; choose "
                        "SSL/TLS or STARTTLS, or allow authentication without encryption");
    }
    const auto capabilities = ParseEhloReply(ehlo.lines);
    const auto mechanism = ChooseAuthMechanism(capabilities, peer.secured);
    if (!mechanism) {
        throw MailError("The SMTP server offers no authentication method we can use (it listed: " +
                            ListedMechanisms(capabilities) + ")",
                        ehlo.text);
    }
    const std::string command = "AUTH " + std::string(MechanismName(*mechanism));
    if (settings.username.find('\0') != std::string::npos ||
        settings.password.find('\0') != std::string::npos) {
        throw MailError("SMTP " + command +
                        " was not tried: the user name or the password holds a NUL byte");
    }
    Secrets secrets;
    secrets.Add(settings.password);
    secrets.Add(jtext::Base64Encode(settings.password));
    try {
        switch (*mechanism) {
            case SmtpAuthMechanism::Plain: {
                const std::string answer = jtext::Base64Encode(
                    std::string(1, '\0') + settings.username + '\0' + settings.password);
                secrets.Add(answer);
                ExpectAccepted(connection, Ask(connection, command + " " + answer));
                break;
            }
            case SmtpAuthMechanism::Login:
                (void)ExpectContinue(connection, command);
                (void)ExpectContinue(connection, jtext::Base64Encode(settings.username));
                ExpectAccepted(connection, Ask(connection, jtext::Base64Encode(settings.password)));
                break;
            case SmtpAuthMechanism::CramMd5: {
                const Reply challenge = ExpectContinue(connection, command);
                // The challenge follows "334 " on the reply's last line.
                const std::string_view last = challenge.lines.back();
                const auto decoded =
                    DecodeBase64Strict(last.size() > 4 ? last.substr(4) : std::string_view());
                if (!decoded || decoded->empty()) {
                    connection.WriteLine("*");
                    throw MailError("its challenge is empty or not base64: " + challenge.text,
                                    challenge.text);
                }
                const std::string response =
                    CramMd5Response(settings.username, settings.password, *decoded);
                secrets.Add(response.substr(settings.username.size() + 1));
                const std::string answer = jtext::Base64Encode(response);
                secrets.Add(answer);
                ExpectAccepted(connection, Ask(connection, answer));
                break;
            }
        }
    } catch (const MailError& e) {
        throw MailError("SMTP " + command + " failed: " + secrets.Hide(e.what()),
                        secrets.Hide(e.serverReply()));
    }
}

std::string ServerName(const SmtpPeer& peer) {
    return peer.host.empty() ? std::string("The SMTP server") : "The SMTP server " + peer.host;
}

// What the user needs to hear when STARTTLS did not happen: nothing that
// needed the encryption went out.
std::string NothingSent(const SmtpSettings& settings) {
    if (settings.accessToken) {
        return "; the mail was not sent, and the access token was not sent without encryption";
    }
    return settings.username.empty()
               ? "; the mail was not sent"
               : "; the mail was not sent, and the password was not sent without encryption";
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
        throw MailError(ServerName(peer) + " does not offer STARTTLS" + NothingSent(settings),
                        ehlo.text);
    }
    const Reply reply = Ask(connection, "STARTTLS");
    if (reply.code != 220) {
        throw MailError("SMTP STARTTLS failed: " + reply.text + NothingSent(settings), reply.text);
    }
    UpgradeToTls(connection, peer.host, settings.tls, "SMTP STARTTLS");
    return Ask(connection, "EHLO " + helo);
}

// `tls`: the connection is under TLS already, so STARTTLS has nothing to do.
void Exchange(LineConnection& connection, const SmtpSettings& settings, SmtpPeer peer, bool tls,
              const std::vector<std::string>& recipients, const std::string& senderAddress,
              const std::string& data) {
    Expect(ReadReply(connection), {220});
    const std::string helo = settings.heloName.empty() ? LocalHostName() : settings.heloName;
    Reply ehlo = Ask(connection, "EHLO " + helo);
    if (settings.security == SmtpSecurity::StartTls && !tls) {
        ehlo = StartTls(connection, settings, peer, ehlo, helo);
        peer.secured = true;
    }
    if (ehlo.code != 250) {
        if (SignsIn(settings)) {
            // Only EHLO can list AUTH: an old server that wants HELO takes
            // no password.
            throw MailError(
                "The SMTP server offers no authentication method we can use (it refused EHLO: " +
                    ehlo.text + ")",
                ehlo.text);
        }
        Expect(Ask(connection, "HELO " + helo), {250});
    } else if (SignsIn(settings)) {
        Authenticate(connection, settings, peer, ehlo);
    }
    (void)Ask(connection, "RSET");  // any answer will do
    Expect(Ask(connection, "MAIL FROM:<" + senderAddress + ">"), {250});
    for (const auto& address : recipients) {
        ExpectTaken(Ask(connection, "RCPT TO:<" + address + ">"), {250, 251});
    }
    ExpectTaken(Ask(connection, "DATA"), {354});
    connection.Write(data);
    ExpectTaken(Ask(connection, "."), {250});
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
        if (settings.accessToken) {
            RethrowHidden(
                OAuthSecrets({settings.username, *settings.accessToken, peer.host, settings.port}));
        }
        throw;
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
