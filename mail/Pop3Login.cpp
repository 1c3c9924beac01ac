// The login of Pop3Client: STLS, USER/PASS, APOP, AUTH PLAIN and the OAuth2
// sign-in.
#include <openssl/evp.h>

#include <array>
#include <string>
#include <string_view>

#include "jtext/jconvert.h"
#include "mail/HiddenErrors.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/OAuthSasl.h"
#include "mail/Pop3Client.h"
#include "mail/Pop3ClientSteps.h"
#include "mail/Pop3OAuth.h"
#include "mail/ReasonText.h"
#include "mail/Secrets.h"
#include "mail/SmtpAuth.h"
#include "mail/TlsSetup.h"
#include "mail/TokenRefused.h"

namespace mail {
namespace {

using pop3::Failed;
using pop3::IsPositive;
using pop3::Refused;
using pop3::TokenLogin;
using pop3::TokenMayGo;
using pop3::TokenNotSent;
using reason::ServerReply;
using reason::Then;

// The greeting's "<...>" timestamp (RFC 1939, APOP), brackets included.
std::optional<std::string> ApopTimestamp(std::string_view greeting) {
    // The first '<' and the first '>' after it bound the stamp, so "+OK ready <12.34>" gives
    // "<12.34>"; "<>" and a stamp holding a space or control byte give nothing.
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
    // EVP_Digest returns 1 on success; any other result ends the APOP login with a MailError
    // instead of sending a digest.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        throw MailError(Then(Failed("APOP"), "MD5が使えません"));
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Two lowercase hex digits per byte, high nibble first, so the 16-byte MD5 digest gives 32
    // characters.
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0f];
    }
    return out;
}

// The mechanism for the server's SASL list. Some servers list no SASL line
// at all and still take XOAUTH2; one that lists others but no OAuth2
// mechanism would only refuse.
OAuthMechanism TokenMechanism(const Pop3Capabilities& capabilities) {
    const auto& listed = capabilities.saslMechanisms;
    // Only a non-empty list without an OAuth2 mechanism is refused here, with the names joined by
    // spaces, so PLAIN and LOGIN appear as "SASL PLAIN LOGIN"; an empty list goes to
    // ChooseOAuthMechanism.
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
    // The text starts from the refused command and the server's reply, with any challenge text
    // added after it; Pop3RefusedToken decides between TokenRefused and a plain MailError, and
    // both carry the reply.
    std::string text = Refused(command, outcome.reply);
    if (!outcome.challenge.empty()) {
        text = Then(text, "サーバーのエラー情報:" + reason::Their(outcome.challenge));
    }
    if (Pop3RefusedToken(outcome, mechanismListed)) {
        throw TokenRefused(text, outcome.reply);
    }
    throw MailError(text, outcome.reply);
}

// Runs one step of a password login; an error text never carries a secret.
template <typename Exchange>
void HidingIn(const Secrets& secrets, std::string_view what, const Exchange& exchange) {
    try {
        exchange();
    } catch (const MailError&) {
        // The error is rethrown through RethrowHiddenAfter with the secrets registered so far and
        // the step's failure text, so those secrets are kept out of what leaves.
        RethrowHiddenAfter(secrets, Failed(what));
    }
}

}  // namespace

void Pop3Client::Login(const std::string& greeting, bool secured) {
    // CAPA is read before any login step; with StartTls, the list read inside TLS replaces it.
    Pop3Capabilities capabilities = ReadCapabilities();
    if (settings.security == Pop3Security::StartTls && !secured) {
        capabilities = StartTls(capabilities);
        secured = true;
    }
    if (settings.accessToken) {
        LoginWithToken(capabilities, secured);
        return;
    }
    LoginWithPassword(greeting, capabilities, secured);
}

Pop3Capabilities Pop3Client::StartTls(const Pop3Capabilities& capabilities) {
    if (!capabilities.stls) {
        throw MailError(Then(Failed("STLS"), "サーバーがSTLSに対応していません"));
    }
    Command("STLS", "STLS");
    UpgradeToTls(*connection_, settings.host, settings.tls, "POP3 STLS");
    // RFC 2595: what the server offered before TLS no longer holds.
    return ReadCapabilities();
}

void Pop3Client::LoginWithPassword(const std::string& greeting,
                                   const Pop3Capabilities& capabilities, bool secured) {
    const std::string& user = settings.username;
    const std::string& password = settings.password;
    // Over a plain connection, the password goes only when security is None or the host is a
    // loopback address; this check comes before anything secret is sent.
    if (!secured && settings.security != Pop3Security::None && !IsLoopbackHost(settings.host)) {
        throw MailError(
            Then("POP3のパスワードを送りませんでした",
                 reason::Utf8Text(settings.host) +
                     "への接続は暗号化されておらず、サーバーはこのコンピューターにありません"));
    }
    // A CR or LF would end the command line early and send the rest as another command, and a NUL
    // would break the separators of AUTH PLAIN; the view has an explicit length of 3 so the NUL is
    // among the searched bytes.
    if ((user + password).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw MailError(Then("POP3のログインをしませんでした",
                             "ユーザーIDかパスワードに改行かNULバイトが含まれています"));
    }
    Secrets secrets;
    // Both the password and its Base64 form are registered, and hiding lives until the function
    // returns.
    secrets.Add(password);
    secrets.Add(jtext::Base64Encode(password));
    const reason::HidingSecrets hiding(secrets);
    // APOP wins when asked for, even if PLAIN is listed; otherwise AUTH PLAIN when listed, and
    // USER/PASS last.
    if (settings.useApop) {
        LoginWithApop(greeting, secrets);
        return;
    }
    if (capabilities.HasSasl("PLAIN")) {
        LoginWithPlain(secrets);
        return;
    }
    // USER goes outside HidingIn since it carries no secret; only PASS is wrapped.
    Command("USER " + user, "USER");
    HidingIn(secrets, "PASS", [&] { Command("PASS " + password, "PASS"); });
}

void Pop3Client::LoginWithApop(const std::string& greeting, Secrets& secrets) {
    const auto timestamp = ApopTimestamp(greeting);
    if (!timestamp) {
        throw MailError(
            Then(Failed("APOP"),
                 Then("サーバーがAPOPに対応していません(挨拶にタイムスタンプがありません)",
                      ServerReply(greeting))),
            greeting);
    }
    // The digest is the MD5 of the stamp, brackets included, followed by the password; it is
    // registered as a secret before it is sent.
    const std::string digest = Md5Hex(*timestamp + settings.password);
    secrets.Add(digest);
    HidingIn(secrets, "APOP", [&] { Command("APOP " + settings.username + " " + digest, "APOP"); });
}

void Pop3Client::LoginWithPlain(Secrets& secrets) {
    // An empty authorization identity, then user and password, each preceded by a NUL, all
    // Base64-encoded.
    const std::string answer =
        jtext::Base64Encode(std::string(1, '\0') + settings.username + '\0' + settings.password);
    secrets.Add(answer);
    HidingIn(secrets, "AUTH PLAIN", [&] {
        const std::string reply = Guarded("AUTH PLAIN", [&](LineConnection& connection) {
            connection.WriteLine("AUTH PLAIN " + answer);
            std::string line = connection.ReadLine();
            // A continuation is "+" alone or "+" followed by a space.
            if (line == "+" || line.starts_with("+ ")) {
                // RFC 5034: a server that did not take the initial
                // response asks for it with an empty challenge.
                connection.WriteLine(answer);
                line = connection.ReadLine();
                // A second continuation after the answer is cancelled with "*", and the reply
                // after that is what the check below sees.
                if (line == "+" || line.starts_with("+ ")) {
                    connection.WriteLine("*");  // cancels the exchange
                    line = connection.ReadLine();
                }
            }
            return line;
        });
        // The check runs outside Guarded, so a refusal carries the reply and leaves the connection
        // open.
        if (!IsPositive(reply)) {
            throw MailError(Refused("AUTH PLAIN", reply), reply);
        }
    });
}

void Pop3Client::LoginWithToken(const Pop3Capabilities& capabilities, bool secured) {
    // Checked with the secured state after any STLS, since the connect-time check only covers
    // plain connections with security None.
    if (!TokenMayGo(settings, secured)) {
        throw MailError(TokenNotSent(settings));
    }
    const OAuthLogin login = TokenLogin(settings);
    const OAuthMechanism mechanism = TokenMechanism(capabilities);
    // A literal: Guarded keeps the name for later errors.
    const std::string_view command =
        mechanism == OAuthMechanism::OAuthBearer ? "AUTH OAUTHBEARER" : "AUTH XOAUTH2";
    // Checked after the mechanism is chosen, so the error names the command that would have been
    // sent.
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
        // Whether the server listed the chosen mechanism is passed on to Pop3RefusedToken, which
        // decides between TokenRefused and MailError.
        ThrowSignInFailure(outcome, command, capabilities.HasSasl(OAuthMechanismName(mechanism)));
    }
}

}  // namespace mail
