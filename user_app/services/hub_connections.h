#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

// Connections to one hub kept open between calls, so that a call costs no new connection. It
// lives on the thread of the exchanges that use it; a connection that the hub closes, or that
// carries anything while it waits, is dropped.
class HubConnections final : public QObject {
    Q_OBJECT

public:
    // Connections kept waiting at most; more are closed once their answer is read.
    static constexpr int kMaxIdle = 6;

    // An open connection to the origin of `url`, or nullptr; the caller owns it.
    [[nodiscard]] QAbstractSocket* take(const QUrl& url);
    // Keeps `socket`, open to the origin of `url`, for a later call.
    void give(const QUrl& url, QAbstractSocket* socket);

    // What the kept connections and the exchanges that open them agree on: an https URL takes an
    // encrypted connection, a URL that names no port has its scheme's, and two URLs of the same
    // scheme, host and port are one origin.
    [[nodiscard]] static bool isSecure(const QUrl& url);
    [[nodiscard]] static int defaultPort(const QUrl& url);
    [[nodiscard]] static bool sameOrigin(const QUrl& a, const QUrl& b);

    // Lets go of a connection without a word to the hub: `listener` hears nothing more from it,
    // and it is deleted later, as this may run in its own signal.
    static void discard(QAbstractSocket* socket, const QObject* listener);

private:
    void drop(QAbstractSocket* socket);

    QString m_origin;
    QList<QAbstractSocket*> m_idle;
};
