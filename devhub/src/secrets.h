#pragma once

#include <QByteArray>
#include <QString>

// Passwords, tokens and generated names. Everything random comes from OpenSSL's CSPRNG.
namespace secrets {

// A self-describing salted hash: "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
[[nodiscard]] QString hashPassword(const QString& password);
// Constant-time comparison against a value made by hashPassword; false for anything malformed.
[[nodiscard]] bool verifyPassword(const QString& password, const QString& stored);

// An unguessable bearer or download token: 32 random bytes, base64url without padding.
[[nodiscard]] QString newToken();
// What the store keeps of a token: its SHA-256, so that a copy of the store opens no session.
[[nodiscard]] QByteArray tokenDigest(const QString& token);

// A name for a stored file that says nothing about the file: 32 random hex digits.
[[nodiscard]] QString newStoredName();

} // namespace secrets
