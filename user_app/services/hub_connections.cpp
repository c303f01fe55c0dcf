/*
 * Holds open sockets of one origin between uses. give stores a socket and ties its readyRead and
 * disconnected signals to drop; take unties them and hands out the socket stored last. m_origin
 * names the origin that the sockets in m_idle belong to.
 */
#include "services/hub_connections.h"

#include <tuple>

namespace {

auto originOf(const QUrl& url) {
    // An https URL without a port equals one with port 443; path and query do not count.
    return std::tuple(url.scheme().toLower(), url.host().toLower(),
                      url.port(HubConnections::defaultPort(url)));
}

QString originText(const QUrl& url) {
    const auto [scheme, host, port] = originOf(url);
    return scheme + QLatin1String("://") + host + QLatin1Char(':') + QString::number(port);
}

} // namespace

bool HubConnections::isSecure(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

int HubConnections::defaultPort(const QUrl& url) {
    return isSecure(url) ? 443 : 80;
}

bool HubConnections::sameOrigin(const QUrl& a, const QUrl& b) {
    return originOf(a) == originOf(b);
}

void HubConnections::discard(QAbstractSocket* socket, const QObject* listener) {
    // Comes before abort, which can emit disconnected and would then call drop, changing m_idle
    // while give walks through it.
    socket->disconnect(listener);
    socket->abort();
    socket->deleteLater();
}

QAbstractSocket* HubConnections::take(const QUrl& url) {
    if (originText(url) != m_origin)
        return nullptr;
    while (!m_idle.isEmpty()) {
        QAbstractSocket* socket = m_idle.takeLast();
        socket->disconnect(this);
        // Bytes already waiting would be read as the start of the next answer.
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0)
            return socket;
        discard(socket, this);
    }
    return nullptr;
}

void HubConnections::give(const QUrl& url, QAbstractSocket* socket) {
    const QString origin = originText(url);
    if (origin != m_origin) {
        for (QAbstractSocket* idle : std::as_const(m_idle))
            discard(idle, this);
        m_idle.clear();
        m_origin = origin;
    }
    if (m_idle.size() >= kMaxIdle) {
        discard(socket, this);
        return;
    }
    // As its parent, this object deletes a socket that is still waiting when it is destroyed
    // itself.
    socket->setParent(this);
    // Nothing may arrive on a waiting connection but its end.
    connect(socket, &QAbstractSocket::readyRead, this, [this, socket] { drop(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { drop(socket); });
    m_idle.append(socket);
}

void HubConnections::drop(QAbstractSocket* socket) {
    m_idle.removeOne(socket);
    discard(socket, this);
}
