#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <utility>

class QTcpSocket;

// A scripted HTTP/1.1 server on 127.0.0.1 that stands in for the hub: each route answers with a
// given status and raw body, after a delay, when the test releases it, with a cut-off or stalled
// body or not at all, and every request is recorded as it arrived.
class FakeHub : public QObject {
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QString path;      // without the query
        QByteArray query;  // raw, as sent after "?"
        QByteArray target; // the request line's target, raw
        Headers headers;
        QByteArray body; // empty when bodies are not kept
        qint64 bodySize = 0;
        int connection = 0; // which connection carried it, counted from 1

        [[nodiscard]] bool hasHeader(const QByteArray& name) const;
        [[nodiscard]] QByteArray header(const QByteArray& name) const;
    };

    struct Reply {
        // Held: the full answer once release() is called. CutOff sends the head and the first
        // cutOffAfter body bytes, then closes the connection; Stall sends as much and keeps it
        // open.
        enum class Mode { Full, CutOff, Stall, NoAnswer, Held };

        int status = 200;
        QByteArray body = QByteArrayLiteral("{}");
        Headers headers; // sent besides Content-Length and Connection
        int delayMs = 0;
        Mode mode = Mode::Full;
        qint64 cutOffAfter = 0; // CutOff and Stall: the body bytes sent

        static Reply json(int status, QByteArray body) { return {.status = status, .body = body}; }
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit FakeHub(QObject* parent = nullptr);
    ~FakeHub() override;

    // Listens on 127.0.0.1 with a port of the system's choice.
    [[nodiscard]] bool listen();
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QString baseUrl() const;

    void route(const QByteArray& method, const QString& path, Reply reply);
    void route(const QByteArray& method, const QString& path, Handler handler);

    // Off for large uploads: bodies are counted, not kept.
    void setKeepBodies(bool keep) { m_keepBodies = keep; }

    [[nodiscard]] const QList<Request>& requests() const { return m_requests; }
    // Connections opened by the client (the sentinel's not counted).
    [[nodiscard]] int connectionCount() const { return m_connections - m_sentinels; }
    // Runs the event loop until `count` requests have arrived or `timeoutMs` has passed.
    bool waitForRequests(int count, int timeoutMs = 5000);
    // Sends the held answers, in the order their requests arrived.
    void release();
    // Sends a request of its own from this process and runs the event loop until it has been
    // answered; it is not recorded. A request that the client sent before it has arrived by then,
    // so what requests() lacks afterwards was not sent.
    [[nodiscard]] bool passSentinel();

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection;

    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    void send(QTcpSocket* socket, const Reply& reply);

    QTcpServer m_server;
    QHash<QString, Handler> m_routes;
    // Shared: a connection that closes while its request is answered outlives the answer.
    QHash<QTcpSocket*, std::shared_ptr<Connection>> m_state;
    QList<Request> m_requests;
    QList<std::pair<QPointer<QTcpSocket>, Reply>> m_held;
    bool m_keepBodies = true;
    int m_connections = 0;
    int m_sentinels = 0;
};
