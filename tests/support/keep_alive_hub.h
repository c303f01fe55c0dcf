#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A loopback HTTP/1.1 server that keeps its connections open between answers, as the hub does,
// and closes them when the test says so, as the hub does once a connection has been idle for its
// keep-alive time. Every request is answered 200 with {"path": its path} and recorded.
class KeepAliveHub : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray body;
        int connection = 0; // which connection carried it, counted from 1
    };

    explicit KeepAliveHub(QObject* parent = nullptr);
    ~KeepAliveHub() override;

    // Listens on 127.0.0.1 with a port of the system's choice.
    [[nodiscard]] bool listen();
    [[nodiscard]] QString baseUrl() const;
    [[nodiscard]] const QList<Request>& requests() const { return m_requests; }

    // Closes every open connection now.
    void closeOpenConnections();
    // Closes every open connection once its next request has arrived, unanswered and unrecorded:
    // the hub's close crossed that request on its way.
    void closeOpenConnectionsOnTheirNextRequest();

private:
    struct Connection {
        int number = 0;
        QByteArray buffer;
        bool closeOnNextRequest = false;
    };

    void accept();
    void readFrom(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QTcpSocket*, Connection> m_connections;
    QList<Request> m_requests;
    int m_opened = 0;
};
