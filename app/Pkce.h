#pragma once

#include <QByteArray>

// Proof Key for Code Exchange (RFC 7636, method S256): the verifier stays
// with the program, the challenge goes out with the authorization request.
struct Pkce {
    QByteArray verifier;   // 43 characters of base64url
    QByteArray challenge;  // base64url of the verifier's SHA-256, unpadded
};

[[nodiscard]] Pkce MakePkce();
// The challenge of a verifier.
[[nodiscard]] QByteArray PkceChallenge(const QByteArray& verifier);
