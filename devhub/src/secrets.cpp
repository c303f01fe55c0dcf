/*
 * Builds salted password hashes and checks passwords against them, and makes random tokens and
 * file names. hashPassword packs everything that verifyPassword needs into one string, so a check
 * derives the hash again from the stored salt and count. Both go through derive, while salts,
 * tokens and names all draw on randomBytes. The functions share no state, and a failure inside
 * OpenSSL surfaces as an exception, not as a false result.
 */
#include "secrets.h"

#include <QCryptographicHash>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace secrets {
namespace {

// OWASP's recommendation for PBKDF2-HMAC-SHA256; the count is stored with each hash, so it can be
// raised later without invalidating existing passwords.
constexpr int kIterations = 600'000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr auto kScheme = "pbkdf2-sha256";

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    // The buffer starts uninitialized and only a result of 1 means it was filled, so any other
    // result must throw before the bytes are used.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("the system's random number generator failed");
    return bytes;
}

QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations) {
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("password hashing failed");
    return out;
}

} // namespace

QString hashPassword(const QString& password) {
    const QByteArray salt = randomBytes(kSaltBytes);
    const QByteArray hash = derive(password.toUtf8(), salt, kIterations);
    // The base64 alphabet has no '$', so splitting the string on '$' gives back exactly these four
    // parts.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool verifyPassword(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // The comparison below reads kHashBytes from both buffers, so a decoded hash of any other
    // length has to be turned away here.
    if (salt.isEmpty() || expected.size() != kHashBytes)
        return false;
    const QByteArray actual = derive(password.toUtf8(), salt, iterations);
    return CRYPTO_memcmp(actual.constData(), expected.constData(), kHashBytes) == 0;
}

QString newToken() {
    // 32 bytes make 44 base64 characters, the last a '=', so the token is 43 characters long.
    return QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// There is no salt, so the same token always gives the same 32 raw bytes and can be matched by its
// digest.
QByteArray tokenDigest(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QString newStoredName() {
    return QString::fromLatin1(randomBytes(16).toHex());
}

} // namespace secrets
