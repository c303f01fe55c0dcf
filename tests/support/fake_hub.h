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
#include <optional>
#include <utility>

class QTcpSocket;

// A scripted HTTP/1.1 server on 127.0.0.1 that stands in for the hub: each route answers with a
// given status and raw body, after a delay, when the test releases it, with a cut-off or stalled
// body, a byte at a time, or not at all, and every request is recorded as it arrived.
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
        // open. Trickle sends the head, then the body one byte every trickleMs.
        enum class Mode { Full, CutOff, Stall, NoAnswer, Held, Trickle };

        int status = 200;
        QByteArray body = QByteArrayLiteral("{}");
        Headers headers;   // sent besides Content-Length and Connection
        QByteArray reason; // the status line's reason phrase; empty: the status's usual one
        int delayMs = 0;
        Mode mode = Mode::Full;
        qint64 cutOffAfter = 0; // CutOff and Stall: the body bytes sent
        int trickleMs = 1000;
        // The Content-Length sent in place of the body's size; negative: none, the end of the
        // body is the end of the connection.
        std::optional<qint64> contentLength;

        static Reply json(int status, QByteArray body) { return {.status = status, .body = body}; }
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit FakeHub(QObject* parent = nullptr);
    ~FakeHub() override;

    // Listens on 127.0.0.1 with `port`, or with a port of the system's choice.
    [[nodiscard]] bool listen(quint16 port = 0);
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QString baseUrl() const;

    void route(const QByteArray& method, const QString& path, Reply reply);
    void route(const QByteArray& method, const QString& path, Handler handler);

    // Off for large uploads: bodies are counted, not kept.
    void setKeepBodies(bool keep) { m_keepBodies = keep; }
    // Once a request body has reached `bytes` (0: never), its connection is closed unanswered and
    // connectionDropped() is emitted; the request is not recorded.
    void setDropAfterBodyBytes(qint64 bytes) { m_dropAfter = bytes; }
    // How a connection ends after an early answer: closed once the answer is out (the system
    // still resets it, as the rest of the body is left unread), or reset at once (SO_LINGER 0).
    enum class EarlyEnd { Close, Reset };
    // Once a request body has reached `bytes` (0: never) while more is still to come, the route
    // answers at once, as a server that refuses a body too large does, and the connection ends as
    // `end` says; the request is recorded with the body bytes that had arrived.
    void setAnswerEarlyAfterBodyBytes(qint64 bytes, EarlyEnd end) {
        m_earlyAfter = bytes;
        m_earlyEnd = end;
    }

    [[nodiscard]] const QList<Request>& requests() const { return m_requests; }
    // Connections opened by the client (the sentinel's not counted).
    [[nodiscard]] int connectionCount() const { return m_connections - m_sentinels; }
    // Runs the event loop until `count` requests have arrived or `timeoutMs` has passed.
    bool waitForRequests(int count, int timeoutMs = 5000);
    // While on, every answer waits for release(), whatever its mode.
    void setHoldAll(bool hold) { m_holdAll = hold; }
    // Sends the held answers, in the order their requests arrived.
    void release();
    // Sends a request of its own from this process and runs the event loop until it has been
    // answered; it is not recorded. A request that the client sent before it has arrived by then,
    // so what requests() lacks afterwards was not sent.
    [[nodiscard]] bool passSentinel();

Q_SIGNALS:
    void requestReceived();
    void connectionDropped();

private:
    struct Connection;

    void accept();
    void readFrom(QTcpSocket* socket);
    // Closes the connection once its request body reached the drop size.
    bool dropped(QTcpSocket* socket, const Connection& state);
    // Answers and ends the connection once its request body reached the early answer's size.
    bool answeredEarly(QTcpSocket* socket, const Connection& state);
    void answer(QTcpSocket* socket, const Request& request);
    void dispatch(QTcpSocket* socket, Reply reply);
    void send(QTcpSocket* socket, const Reply& reply);
    void trickle(QPointer<QTcpSocket> socket, QByteArray rest, int intervalMs);

    QTcpServer m_server;
    QHash<QString, Handler> m_routes;
    // Shared: a connection that closes while its request is answered outlives the answer.
    QHash<QTcpSocket*, std::shared_ptr<Connection>> m_state;
    QList<Request> m_requests;
    QList<std::pair<QPointer<QTcpSocket>, Reply>> m_held;
    bool m_keepBodies = true;
    bool m_holdAll = false;
    qint64 m_dropAfter = 0;
    qint64 m_earlyAfter = 0;
    EarlyEnd m_earlyEnd = EarlyEnd::Close;
    int m_connections = 0;
    int m_sentinels = 0;
};

// What a hub answers a member who joins: the invite lookup with `displayName` and whether it is
// their first time, then storing the first password, then the sign-in with `token`.
void routeMemberSignIn(FakeHub& hub, const QString& displayName, bool firstTime,
                       const QString& token);
