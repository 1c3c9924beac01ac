#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "mail/ConnectionOptions.h"
#include "mail/TlsStream.h"

namespace mail {

// How the connection to the SMTP server is secured.
enum class SmtpSecurity {
    SslTls,    // TLS from the first byte (usually port 465)
    StartTls,  // plain greeting and EHLO, then STARTTLS (RFC 3207) and EHLO
               // again; never falls back to plain (usually port 587)
    None,      // plain, chosen on purpose (usually port 25)
};

struct SmtpSettings {
    int port = 25;
    // None keeps the plain connection of the settings files written before
    // TLS existed.
    SmtpSecurity security = SmtpSecurity::None;
    TlsOptions tls;
    std::string heloName;  // empty: the local host name
    // Empty: no authentication, EHLO goes straight on to the mail. Otherwise
    // AUTH follows EHLO with the best mechanism the server lists (see
    // ChooseAuthMechanism in SmtpCapabilities.h).
    std::string username;
    std::string password;
    // An OAuth2 access token. When set, AUTH OAUTHBEARER or XOAUTH2 follows
    // EHLO with `username` and this token (the password is not used), and a
    // server that refuses the token is a TokenRefused. The token goes only
    // over TLS, or over a plain connection chosen on purpose (security None)
    // to a host on this machine; allowPlainAuth does not widen that.
    std::optional<std::string> accessToken;
    // Lets the password go over a connection without TLS to a host other than
    // this machine: only for a user who chose a plain connection on purpose.
    bool allowPlainAuth = false;
    ConnectionOptions options;
};

// The other end of a connection, as far as a password sent over it is
// concerned. Without TLS the password goes only to a loopback host (or with
// SmtpSettings::allowPlainAuth); the check is made right before AUTH.
struct SmtpPeer {
    std::string host;      // as the user gave it
    bool secured = false;  // the stream is encrypted and its certificate checked
};

// Sends one message over a new connection: EHLO (HELO fallback), RSET,
// MAIL FROM, RCPT TO for every address of `recipient`, DATA, QUIT. `subject`,
// `recipient` and `sender` are header texts (already MIME-encoded where
// needed); `body` is the text of the body with lines broken at CR, LF or
// CR LF. With a user name, AUTH comes between EHLO and RSET. Throws
// MailError naming the step and giving the server's reply after it ("SMTP
// AUTH PLAINに失敗しました　サーバーの応答:535 ...") and
// serverReply() has the server's words alone. No error text ever holds the
// password, the access token or their encodings. With an access token on a
// plain connection to another machine nothing is connected.
//
// settings.security decides how the connection is secured, the certificate
// checked against `host` with settings.tls: SslTls speaks TLS from the first
// byte; StartTls sends STARTTLS after the first EHLO when its reply lists it
// and EHLO again inside TLS. When the server does not list STARTTLS, refuses
// it or the handshake fails, nothing more is sent, neither the password nor
// the mail: the send fails, never going on in the clear. A refused
// certificate is a CertificateError (see TlsStream.h), so that the caller can
// ask the user whether to trust it.
void SendOneMail(const SmtpSettings& settings, const std::string& host, const std::string& subject,
                 const std::string& recipient, const std::string& sender, const std::string& body);

class ByteStream;

// The same exchange over a stream that is already connected to `peer`, with
// the Date header taken from `now`. A TlsStream counts as secured whatever
// peer.secured says. SslTls and StartTls judge by the stream alone whether
// TLS is up: any other stream must be a TcpStream, which SslTls puts under
// TLS first and StartTls upgrades, the certificate checked against peer.host.
void SendOneMailOver(std::unique_ptr<ByteStream> stream, const SmtpSettings& settings,
                     const SmtpPeer& peer, const std::string& subject, const std::string& recipient,
                     const std::string& sender, const std::string& body, std::time_t now);

// The same to a peer we know nothing about (tests, fuzzing): a password goes
// to it only with allowPlainAuth. Without a host name to check a certificate
// against, SslTls and StartTls fail at the handshake.
void SendOneMailOver(std::unique_ptr<ByteStream> stream, const SmtpSettings& settings,
                     const std::string& subject, const std::string& recipient,
                     const std::string& sender, const std::string& body, std::time_t now);

}  // namespace mail
