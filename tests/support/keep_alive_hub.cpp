/*
 * Speaks just enough HTTP by hand, on the event loop of the test. accept() enters each new socket
 * in a table with a number and a buffer, and readFrom() cuts complete requests out of that buffer
 * and answers them in order. A socket stays in the table until it disconnects, and the two closing
 * methods act on the sockets found there. A request is recorded before its answer is written, so a
 * client that has the answer can count on the record.
 */
#include "support/keep_alive_hub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

KeepAliveHub::KeepAliveHub(QObject* parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &KeepAliveHub::accept);
}

KeepAliveHub::~KeepAliveHub() {
    // The open connections close with the server, after the members their handlers use.
    for (QTcpSocket* socket : m_connections.keys())
        socket->disconnect(this);
}

bool KeepAliveHub::listen() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString KeepAliveHub::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

// keys() returns a copy. Disconnecting can remove the socket from the table at once, which would
// upset a loop over the table itself.
void KeepAliveHub::closeOpenConnections() {
    for (QTcpSocket* socket : m_connections.keys())
        socket->disconnectFromHost();
}

void KeepAliveHub::closeOpenConnectionsOnTheirNextRequest() {
    for (Connection& connection : m_connections)
        connection.closeOnNextRequest = true;
}

void KeepAliveHub::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection{.number = ++m_opened});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected may raise no new signal, so they are
        // read here.
        readFrom(socket);
    }
}

void KeepAliveHub::readFrom(QTcpSocket* socket) {
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection& connection = *found;
    connection.buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
        qsizetype length = 0;
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            // Header names are compared without regard to case, and trimming removes the CR that
            // splitting at LF leaves. Without this header the length stays 0 and the body is
            // empty.
            if (colon > 0 &&
                line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // The body is not complete yet; the next readyRead tries again. A head ending at 60 with a
        // length of 10 needs 60 + 4 + 10 = 74 bytes.
        if (connection.buffer.size() < headEnd + 4 + length)
            return;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        const Request request{requestLine.value(0),
                              QString::fromUtf8(requestLine.value(1).split('?').first()),
                              connection.buffer.mid(headEnd + 4, length), connection.number};
        // Only this request is removed. Bytes of a following one stay for the next round of the
        // loop.
        connection.buffer.remove(0, headEnd + 4 + length);
        if (connection.closeOnNextRequest) {
            // This may run the disconnected handler at once and remove the entry that `connection`
            // refers to, so nothing may use it afterwards.
            socket->disconnectFromHost();
            return;
        }
        m_requests.append(request);
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("path"), request.path}})
                                    .toJson(QJsonDocument::Compact);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" +
                      body);
    }
}
