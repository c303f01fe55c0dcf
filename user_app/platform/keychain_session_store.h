#pragma once

#include "platform/session_store.h"

#include <QString>

// The kept session in the system's credential store, through QtKeychain: the Secret Service on
// Linux (on the session bus, so a test's own bus brings a keyring of the test's own), the
// Credential Manager on Windows. One entry under the service name holds the four values; there
// is no plain-text fallback, so without a store nothing is kept.
class KeychainSessionStore final : public SessionStore {
public:
    static inline const QString kService = QStringLiteral("Tarnel");

    explicit KeychainSessionStore(QString service = kService);

    [[nodiscard]] QCoro::Task<Reading> read() override;
    [[nodiscard]] QCoro::Task<bool> keep(KeptSession session) override;
    [[nodiscard]] QCoro::Task<bool> forget() override;

private:
    QString m_service;
};
