/*
 * Makes a PKCE pair from system randomness: the verifier is the unpadded base64url of 32 random
 * bytes, and the challenge is derived from it by PkceChallenge.
 */
#include "app/Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

}  // namespace

Pkce MakePkce() {
    // 32 bytes are 256 bits, and without padding they encode to ceil(32 × 4 / 3) = 43 characters.
    std::array<quint32, 8> random{};  // 32 bytes, 256 bits
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    Pkce pkce;
    pkce.verifier = QByteArray(reinterpret_cast<const char*>(random.data()), sizeof(random))
                        .toBase64(kBase64Url);
    pkce.challenge = PkceChallenge(pkce.verifier);
    return pkce;
}

QByteArray PkceChallenge(const QByteArray& verifier) {
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(kBase64Url);
}
