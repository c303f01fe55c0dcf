#pragma once

#include "support/fake_hub.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>

// The office that the tour visits: a fake hub on 127.0.0.1 that answers every call the client
// makes with the same records on every run. Ana Ruiz comes for the first time and has files,
// folders and notifications; Ben Okafor already has a password and nothing else. Any answer can
// be held back, so that the screen waiting for it can be photographed.
class TourHub {
public:
    // Whose invite code is whose, and their passwords.
    static inline const QString anaCode = QStringLiteral("VELTO-AN4R12");
    static inline const QString anaPassword = QStringLiteral("tulip42");
    static inline const QString benCode = QStringLiteral("VELTO-BE7K09");
    static inline const QString benPassword = QStringLiteral("cedar19");
    // The one Office ID that a file can be sent to.
    static inline const QString dmitriOfficeId = QStringLiteral("OFC-4821Q7");

    TourHub();

    // Listens on 127.0.0.1:`port`; false when the port is taken.
    [[nodiscard]] bool listen(quint16 port);
    [[nodiscard]] QString baseUrl() const { return m_hub.baseUrl(); }

    // Whether the health check reports a hub that is set up.
    void setInitialized(bool initialized) { m_initialized = initialized; }
    // Answers to `method` `path` wait for release() from now on.
    void hold(const QByteArray& method, const QString& path);
    // Sends the answers held back, and holds nothing from now on.
    void release();
    // How many requests `method` `path` has received so far.
    [[nodiscard]] int received(const QByteArray& method, const QString& path) const;
    // The newest search's text, as the hub decoded it.
    [[nodiscard]] QString lastSearch() const;

private:
    using Handler = std::function<FakeHub::Reply(const FakeHub::Request&)>;

    void serve(const QByteArray& method, const QString& path, Handler handler);
    void serveLists();
    void serveActions();
    // The signed-in member's data, by the token of the request; null for none.
    [[nodiscard]] const QJsonObject* office(const FakeHub::Request& request) const;

    FakeHub m_hub;
    bool m_initialized = true;
    QSet<QString> m_held;
    QJsonObject m_ana;
    QJsonObject m_ben;
};
