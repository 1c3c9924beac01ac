// The login of ImapClient: STARTTLS, AUTHENTICATE PLAIN, LOGIN and the
// OAuth2 sign-in; CAPABILITY and ENABLE around them.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "jtext/jconvert.h"
#include "mail/HiddenErrors.h"
#include "mail/ImapClient.h"
#include "mail/ImapClientSteps.h"
#include "mail/ImapSyntax.h"
#include "mail/LineConnection.h"
#include "mail/MailError.h"
#include "mail/OAuthSasl.h"
#include "mail/ReasonText.h"
#include "mail/Secrets.h"
#include "mail/SmtpAuth.h"
#include "mail/TlsSetup.h"
#include "mail/TokenRefused.h"

namespace mail {
namespace {

using imap::Failed;
using imap::Refused;
using reason::ServerReply;
using reason::Then;

// Runs one step of a password login; an error text never carries a secret.
template <typename Exchange>
void HidingIn(const Secrets& secrets, std::string_view what, const Exchange& exchange) {
    // Any MailError from the step is replaced by one built from Failed(what), so that text passed
    // through RethrowHiddenAfter carries none of the listed secrets.
    try {
        exchange();
    } catch (const MailError&) {
        RethrowHiddenAfter(secrets, Failed(what));
    }
}

// Whether a NO to an OAuth2 sign-in says the token was refused, rather than
// that the server cannot sign anybody in now (RFC 5530 codes).
bool RefusedToken(const ImapResponse& tagged, bool challenged, bool mechanismListed) {
    // These RFC 5530 codes say the server cannot serve now, whatever the token is.
    static constexpr std::array<std::string_view, 4> kNotAboutTheToken = {
        "UNAVAILABLE", "SERVERBUG", "LIMIT", "INUSE"};
    const std::string& code = tagged.code.name;
    if (tagged.status != "NO" || std::find(kNotAboutTheToken.begin(), kNotAboutTheToken.end(),
                                           code) != kNotAboutTheToken.end()) {
        return false;
    }
    // Examples: NO [AUTHENTICATIONFAILED] gives true, NO [UNAVAILABLE] gives false, and BAD always
    // gives false. A NO with no code counts only when the server sent a challenge or listed the
    // mechanism.
    return challenged || code == "AUTHENTICATIONFAILED" || code == "EXPIRED" || mechanismListed;
}

// The escaped form a password takes inside a quoted string, which a server
// that echoes the command would send back.
std::string QuotedForm(std::string_view password) {
    // Keeps the bytes between the first two and the last byte of the piece AddString produced. A
    // piece shorter than 3 bytes gives an empty string.
    const std::string text = ImapCommand("").AddString(password).Pieces()[0].bytes;
    return text.size() >= 3 ? text.substr(2, text.size() - 3) : std::string();
}

}  // namespace

// A PREAUTH greeting skips login, unless STARTTLS was required and not done, which throws.
// Otherwise the client gets capabilities, upgrades to TLS if asked, and logs in by token or
// password. In both cases capabilities are refreshed and IMAP4rev2 enabled when supported.
void ImapClient::Login(const ImapResponse& greeting, bool secured) {
    if (greeting.status == "PREAUTH") {
        if (settings.security == ImapSecurity::StartTls && !secured) {
            // RFC 3501: STARTTLS has no place once logged in, and a session
            // that cannot be secured is not one to continue in the clear.
            throw MailError(Then(Failed("STARTTLS"),
                                 Then("サーバーがログイン済みとして挨拶したためTLSを始められません",
                                      ServerReply(greeting.line))),
                            greeting.line);
        }
    } else {
        if (capabilities_.Empty()) {
            RefreshCapabilities();
        }
        if (settings.security == ImapSecurity::StartTls && !secured) {
            StartTls();
            secured = true;
        }
        // capabilityUpdates_ changes when the server reports capabilities. Comparing it after
        // login shows whether the login reply already carried them.
        const std::size_t before = capabilityUpdates_;
        if (settings.accessToken) {
            LoginWithToken(secured);
        } else {
            LoginWithPassword(secured);
        }
        if (capabilityUpdates_ != before) {
            // The login reply already listed the capabilities, so the extra CAPABILITY round trip
            // is skipped.
            return EnableRev2();
        }
    }
    // Servers list more once a user is logged in.
    RefreshCapabilities();
    EnableRev2();
}

void ImapClient::EnableRev2() {
    if (!capabilities_.Has("IMAP4REV2") || !capabilities_.Has("ENABLE")) {
        return;
    }
    // A refused ENABLE is swallowed only while the connection is still up. An error that dropped
    // the connection is rethrown.
    try {
        Run("ENABLE", ImapCommand("ENABLE IMAP4rev2"));
    } catch (const MailError&) {
        if (!Connected()) {
            throw;
        }
        // Refused: the session goes on in IMAP4rev1, which the client speaks too.
    }
}

void ImapClient::RefreshCapabilities() {
    Run("CAPABILITY", ImapCommand("CAPABILITY"));
}

void ImapClient::StartTls() {
    if (!capabilities_.Has("STARTTLS")) {
        throw MailError(Then(Failed("STARTTLS"), "サーバーがSTARTTLSに対応していません"));
    }
    Run("STARTTLS", ImapCommand("STARTTLS"));
    // The handshake starts only after STARTTLS got its OK, because Run throws on a refusal.
    UpgradeToTls(*connection_, settings.host, settings.tls, "IMAP STARTTLS");
    // RFC 3501 6.2.1: what the server listed before TLS no longer holds.
    capabilities_ = {};
    RefreshCapabilities();
}

void ImapClient::LoginWithPassword(bool secured) {
    const std::string& user = settings.username;
    const std::string& password = settings.password;
    // A password goes over an unencrypted connection only to a loopback host.
    if (!secured && !IsLoopbackHost(settings.host)) {
        throw MailError(
            Then("IMAPのパスワードを送りませんでした",
                 reason::Utf8Text(settings.host) +
                     "への接続は暗号化されておらず、サーバーはこのコンピューターにありません"));
    }
    if (HoldsNul(user) || HoldsNul(password)) {
        throw MailError(Then("IMAPのログインをしませんでした",
                             "ユーザーIDかパスワードにNULバイトが含まれています"));
    }
    // Each form the password can take on the wire is registered, so any of them found in an error
    // text can be hidden.
    Secrets secrets;
    secrets.Add(password);
    secrets.Add(jtext::Base64Encode(password));
    secrets.Add(QuotedForm(password));
    // hiding applies to reason texts for the rest of this scope.
    const reason::HidingSecrets hiding(secrets);
    const auto mechanisms = capabilities_.AuthMechanisms();
    // PLAIN is preferred when listed. LOGINDISABLED only matters when PLAIN is not.
    if (std::find(mechanisms.begin(), mechanisms.end(), "PLAIN") != mechanisms.end()) {
        // The SASL PLAIN message has an empty authorization identity, then NUL, user, NUL,
        // password, encoded in Base64.
        const std::string answer =
            jtext::Base64Encode(std::string(1, '\0') + user + '\0' + password);
        secrets.Add(answer);
        HidingIn(secrets, "AUTHENTICATE PLAIN", [&] {
            const auto result = Authenticate("AUTHENTICATE PLAIN", "PLAIN", answer, std::nullopt);
            Check("AUTHENTICATE PLAIN", result.first);
        });
        return;
    }
    if (capabilities_.Has("LOGINDISABLED")) {
        throw MailError(Then("IMAPのログインをしませんでした",
                             "サーバーがLOGINを受け付けず(LOGINDISABLED)、"
                             "AUTHENTICATE PLAINにも対応していません"));
    }
    HidingIn(secrets, "LOGIN",
             [&] { Run("LOGIN", ImapCommand("LOGIN").AddString(user).AddString(password)); });
}

std::pair<ImapResponse, std::optional<std::string>> ImapClient::Authenticate(
    std::string_view what, std::string_view mechanism, const std::string& answer,
    const std::optional<std::string>& errorAnswer) {
    // With SASL-IR the answer goes on the command line, and an empty answer is sent as "=".
    // Otherwise it waits for the server's first "+".
    const bool inlineAnswer = capabilities_.Has("SASL-IR");
    std::string line = "AUTHENTICATE " + std::string(mechanism);
    if (inlineAnswer) {
        line += " " + (answer.empty() ? std::string("=") : answer);  // RFC 4959
    }
    bool answered = inlineAnswer;
    bool cancelled = false;
    std::optional<std::string> challenge;
    // An empty "+" gets the answer once. A non-empty "+" during an OAuth sign-in is decoded as the
    // error challenge once and answered with errorAnswer. Any further "+" cancels with "*" once,
    // and one after that throws.
    const auto onContinuation = [&](const ImapResponse& response) -> std::string {
        if (response.text.empty() && !answered) {
            answered = true;
            return answer;
        }
        if (!response.text.empty() && errorAnswer && !challenge) {
            challenge = DecodeOAuthChallenge(response.text);
            return *errorAnswer;
        }
        if (!cancelled) {
            cancelled = true;
            return "*";  // RFC 3501 6.2.2: cancels an exchange that goes nowhere
        }
        throw MailError(Then(Failed(what), Then("取り消した後もサーバーが続きを求めています",
                                                ServerReply(response.line))),
                        response.line);
    };
    const ImapResponse tagged = Guarded(what, [&](LineConnection& connection) {
        const std::string tag = NextTag();
        connection.WriteLine(tag + " " + line);
        return ReadUpTo(tag, {}, {}, onContinuation);
    });
    // challenge is set only when the server sent an error challenge, so the caller can use it to
    // explain a refusal.
    return {tagged, challenge};
}

void ImapClient::LoginWithToken(bool secured) {
    if (!imap::TokenMayGo(settings, secured)) {
        throw MailError(imap::TokenNotSent(settings));
    }
    const OAuthLogin login = imap::TokenLogin(settings);
    const auto listed = capabilities_.AuthMechanisms();
    // An empty list means the server named no mechanisms, and the sign-in is still tried.
    if (!listed.empty() && !ListsOAuthMechanism(listed)) {
        std::string names;
        for (const auto& name : listed) {
            // Builds, for example, "AUTH=PLAIN AUTH=LOGIN" for the error text.
            names += (names.empty() ? "AUTH=" : " AUTH=") + name;
        }
        throw MailError(
            Then("IMAPサーバーがOAuth2のサインインに対応していません", ServerReply(names)));
    }
    const OAuthMechanism mechanism = ChooseOAuthMechanism(listed);
    const std::string name(OAuthMechanismName(mechanism));
    // A literal: Guarded keeps the name for later errors.
    const std::string_view what = mechanism == OAuthMechanism::OAuthBearer
                                      ? "AUTHENTICATE OAUTHBEARER"
                                      : "AUTHENTICATE XOAUTH2";
    if (!IsUsableOAuthLogin(login)) {
        throw MailError(Then(
            "IMAP " + std::string(what) + "をしませんでした",
            "アクセストークンがBearerトークンではないか、ユーザーIDに制御文字が含まれています"));
    }
    const std::string answer = jtext::Base64Encode(OAuthInitialResponse(mechanism, login));
    const auto [tagged, challenge] = Authenticate(what, name, answer, OAuthErrorAnswer(mechanism));
    // Anything but NO or BAD, including an OK, goes through Check.
    if (tagged.status != "NO" && tagged.status != "BAD") {
        return Check(what, tagged);
    }
    std::string text = Refused(what, tagged.Words());
    if (challenge && !challenge->empty()) {
        text = Then(text, "サーバーのエラー情報:" + reason::Their(*challenge));
    }
    const bool mechanismListed = std::find(listed.begin(), listed.end(), name) != listed.end();
    // TokenRefused, rather than a plain MailError, lets the caller tell a rejected token apart
    // from a server that cannot sign in now.
    if (RefusedToken(tagged, challenge.has_value(), mechanismListed)) {
        throw TokenRefused(text, tagged.Words());
    }
    throw MailError(text, tagged.Words());
}

}  // namespace mail
