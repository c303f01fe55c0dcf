/*
 * Runs an HTTP server on the thread's own event loop, so nothing is answered while a test blocks
 * without spinning it. Each accepted socket gets a parsing state that is kept by socket, and
 * arriving bytes are consumed piecemeal until a request is complete. The request is then recorded,
 * matched to a route, and its reply is held, delayed or written out. Routes are looked up when a
 * request arrives, so they have to be set before the client sends. Removing a socket's state is
 * what stops further reading from it.
 */
#include "support/fake_hub.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

namespace {

// What marks the sentinel request, which is answered and never recorded.
const QByteArray sentinelHeader = QByteArrayLiteral("X-Fake-Hub-Sentinel");

// The key is exact and case-sensitive, as in "POST /api/auth/login". A request line is split at
// spaces, so neither part of an arriving key contains one.
QString routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

} // namespace

// Parsing state of one connection.
struct FakeHub::Connection {
    int number = 0;
    // Bytes received but not yet consumed; heads and body pieces are cut from the front as they
    // are parsed.
    QByteArray buffer;
    // False while a head is awaited. It lets the next readyRead resume in the middle of a body.
    bool inBody = false;
    bool chunked = false;
    qint64 remaining = 0; // body bytes still expected (Content-Length bodies)
    Request request;
};

bool FakeHub::Request::hasHeader(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first match wins. An absent header and an empty one both give an empty array, so hasHeader()
// is needed to tell them apart.
QByteArray FakeHub::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

FakeHub::FakeHub(QObject* parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHub::accept);
}

FakeHub::~FakeHub() {
    // The open connections close with the server, after the members their handlers use.
    for (QTcpSocket* socket : m_state.keys())
        socket->disconnect(this);
}

bool FakeHub::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

QString FakeHub::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeHub::route(const QByteArray& method, const QString& path, Reply reply) {
    route(method, path, [reply](const Request&) { return reply; });
}

void FakeHub::route(const QByteArray& method, const QString& path, Handler handler) {
    // A second route for the same method and path replaces the first, so a test can change an
    // answer between requests.
    m_routes.insert(routeKey(method, path), std::move(handler));
}

// `count` is the total since the hub was created, not the number of new requests: with 2 recorded,
// a count of 3 waits for one more. The timer and the connection both have the local loop as
// context, so neither outlives this call.
bool FakeHub::waitForRequests(int count, int timeoutMs) {
    if (m_requests.size() >= count)
        return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    connect(this, &FakeHub::requestReceived, &loop, [&] {
        if (m_requests.size() >= count)
            loop.quit();
    });
    loop.exec();
    return m_requests.size() >= count;
}

void FakeHub::release() {
    // The list is emptied before the loop because dispatch() can append to m_held, which would
    // disturb an iteration over it.
    const auto held = std::exchange(m_held, {});
    for (const auto& [socket, reply] : held) {
        if (socket)
            dispatch(socket, reply);
    }
}

// The path needs no route, since readFrom() recognises the header before it looks at routes. The
// proxy is switched off so that the request reaches this server directly. An unfinished reply
// after 5 seconds counts as failure.
bool FakeHub::passSentinel() {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/sentinel")));
    request.setRawHeader(sentinelHeader, "1");
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->isFinished() && reply->error() == QNetworkReply::NoError;
}

void FakeHub::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto state = std::make_shared<Connection>();
        // Sentinel connections take a number too; connectionCount() subtracts them afterwards.
        state->number = ++m_connections;
        m_state.insert(socket, state);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_state.remove(socket);
            // Deletion is deferred because this runs inside a signal of the same socket.
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no signal would announce
        // those again.
        readFrom(socket);
    }
}

// Can be left at any point where bytes are lacking and picks up there on the next call. The loop
// goes on after a request, as the buffer may already hold the start of another.
void FakeHub::readFrom(QTcpSocket* socket) {
    // This copy keeps the state alive when dropped() or answeredEarly() removes the map entry
    // while still using a reference to it.
    const std::shared_ptr<Connection> state = m_state.value(socket);
    if (!state)
        return;
    state->buffer += socket->readAll();
    for (;;) {
        if (!state->inBody) {
            const qsizetype end = state->buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = state->buffer.left(end).split('\n');
            state->buffer.remove(0, end + 4);
            state->request = Request{.connection = state->number};
            const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
            // value() gives an empty array for a missing part, so a malformed request line does
            // not index out of range.
            state->request.method = requestLine.value(0);
            state->request.target = requestLine.value(1);
            // "/a?x=1" becomes path "/a" and query "x=1". The path is not percent-decoded, so
            // routes have to be written as the client sends them.
            const qsizetype question = state->request.target.indexOf('?');
            state->request.path = QString::fromUtf8(
                state->request.target.left(question < 0 ? state->request.target.size() : question));
            state->request.query =
                question < 0 ? QByteArray() : state->request.target.mid(question + 1);
            state->remaining = 0;
            state->chunked = false;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                state->request.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    state->remaining = value.toLongLong();
                if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 &&
                    value.toLower().contains("chunked"))
                    state->chunked = true;
            }
            state->inBody = true;
        }
        if (state->chunked) {
            // Chunk sizes are read one line at a time; the body is complete at the zero chunk.
            for (;;) {
                const qsizetype lineEnd = state->buffer.indexOf("\r\n");
                if (lineEnd < 0)
                    return;
                const qint64 size = state->buffer.left(lineEnd).toLongLong(nullptr, 16);
                // A chunk is taken only when it is whole, with its size line and closing line
                // break. "5\r\nhello\r\n" has lineEnd 1 and needs 1 + 2 + 5 + 2 = 10 bytes.
                if (state->buffer.size() < lineEnd + 2 + size + 2)
                    return;
                if (m_keepBodies)
                    state->request.body += state->buffer.mid(lineEnd + 2, size);
                state->request.bodySize += size;
                state->buffer.remove(0, lineEnd + 2 + size + 2);
                if (dropped(socket, *state))
                    return;
                if (size == 0)
                    break;
            }
        } else {
            // Never takes more than the announced length, so bytes of a following request stay in
            // the buffer. With a length of 10 and 4 bytes present, 6 remain and the function
            // returns to wait for them.
            const qint64 take = std::min<qint64>(state->remaining, state->buffer.size());
            if (m_keepBodies)
                state->request.body += state->buffer.left(take);
            state->request.bodySize += take;
            state->buffer.remove(0, take);
            state->remaining -= take;
            if (dropped(socket, *state) || answeredEarly(socket, *state))
                return;
            if (state->remaining > 0)
                return;
        }
        state->inBody = false;
        if (dropped(socket, *state))
            return;
        if (state->request.hasHeader(sentinelHeader)) {
            ++m_sentinels;
            send(socket, Reply::json(200, "{}"));
        } else {
            m_requests.append(state->request);
            answer(socket, state->request);
            // Emitted after recording and answering, so a woken waitForRequests() finds the
            // request in the list and its handler already run.
            Q_EMIT requestReceived();
        }
        // An answer closes the connection.
        if (!m_state.contains(socket))
            return;
    }
}

// The size is checked after each consumed piece, so the cut can come past the limit: at 1000 with
// pieces of 600 bytes, it falls at 1200. The caller must return on true without touching the
// socket's state again.
bool FakeHub::dropped(QTcpSocket* socket, const Connection& state) {
    if (m_dropAfter <= 0 || state.request.bodySize < m_dropAfter)
        return false;
    m_state.remove(socket);
    socket->abort();
    socket->deleteLater();
    Q_EMIT connectionDropped();
    return true;
}

bool FakeHub::answeredEarly(QTcpSocket* socket, const Connection& state) {
    // A body that is already complete takes the ordinary path through answer() instead.
    if (m_earlyAfter <= 0 || state.remaining == 0 || state.request.bodySize < m_earlyAfter)
        return false;
    // From here on readFrom() finds no state and ignores the rest of the body.
    m_state.remove(socket);
    m_requests.append(state.request);
    const auto handler = m_routes.find(routeKey(state.request.method, state.request.path));
    Reply reply = handler != m_routes.end() ? (*handler)(state.request) : Reply::json(404, "{}");
    // Stall with the cut-off at the full body size makes send() write everything yet leave the
    // connection open.
    reply.mode = Reply::Mode::Stall; // the end comes below
    reply.cutOffAfter = reply.body.size();
    send(socket, reply);
    if (m_earlyEnd == EarlyEnd::Reset) {
        // Lingering for zero seconds makes the close send a reset instead of an orderly end. It
        // has to be set before abort(), while the descriptor still exists.
        const linger now{.l_onoff = 1, .l_linger = 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket->abort();
    } else {
        socket->disconnectFromHost();
    }
    Q_EMIT requestReceived();
    return true;
}

// The handler runs on arrival even if its reply is held or delayed, so its side effects are not
// postponed.
void FakeHub::answer(QTcpSocket* socket, const Request& request) {
    const auto handler = m_routes.find(routeKey(request.method, request.path));
    Reply reply = handler != m_routes.end()
                      ? (*handler)(request)
                      : Reply::json(404, QByteArrayLiteral(R"({"error":"No such route"})"));
    if (m_holdAll) {
        // Mode and delay are queued unchanged; dispatch() applies them after release(), so a delay
        // counts from then.
        m_held.append({socket, reply});
        return;
    }
    dispatch(socket, std::move(reply));
}

void FakeHub::dispatch(QTcpSocket* socket, Reply reply) {
    switch (reply.mode) {
    case Reply::Mode::NoAnswer:
        return;
    case Reply::Mode::Held:
        // Release comes back through this function, so a reply still marked Held would be queued
        // again.
        reply.mode = Reply::Mode::Full;
        m_held.append({socket, reply});
        return;
    default:
        break;
    }
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this,
                           [this, target = QPointer<QTcpSocket>(socket), reply] {
                               if (target)
                                   send(target, reply);
                           });
    else
        send(socket, reply);
}

void FakeHub::send(QTcpSocket* socket, const Reply& reply) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                      (reply.reason.isEmpty() ? reasonPhrase(reply.status) : reply.reason) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // An explicit length may contradict the body: 10 for a 2-byte body leaves the client expecting
    // 8 more bytes.
    const qint64 length = reply.contentLength.value_or(reply.body.size());
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (reply.mode == Reply::Mode::Trickle) {
        socket->write(head);
        trickle(socket, reply.body, reply.trickleMs);
        return;
    }
    const bool stall = reply.mode == Reply::Mode::Stall;
    const bool partial = stall || reply.mode == Reply::Mode::CutOff;
    // The head still announces the whole body: 10 bytes cut off after 4 are sent as length 10 and
    // 4 bytes.
    socket->write(head + (partial ? reply.body.left(reply.cutOffAfter) : reply.body));
    // Pushes the bytes to the system now; answeredEarly() may abort the socket next, which
    // discards anything still buffered.
    socket->flush();
    if (!stall)
        socket->disconnectFromHost();
}

// Each step schedules the next with one byte less. "abc" at 1000 ms sends its bytes after 1, 2 and
// 3 seconds and closes after 4; a vanished socket ends the chain.
void FakeHub::trickle(QPointer<QTcpSocket> socket, QByteArray rest, int intervalMs) {
    QTimer::singleShot(intervalMs, this, [this, socket, rest, intervalMs] {
        if (!socket)
            return;
        if (rest.isEmpty()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(rest.left(1));
        socket->flush();
        trickle(socket, rest.mid(1), intervalMs);
    });
}

// The replies are fixed and ignore what the client posts, so tests check codes and passwords
// through requests().
void routeMemberSignIn(FakeHub& hub, const QString& displayName, bool firstTime,
                       const QString& token) {
    const auto json = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    hub.route("POST", QStringLiteral("/api/auth/lookup-invite"),
              FakeHub::Reply::json(200, json({{"valid", true},
                                              {"displayName", displayName},
                                              {"isFirstTime", firstTime}})));
    hub.route("POST", QStringLiteral("/api/auth/set-password"), FakeHub::Reply::json(200, "{}"));
    hub.route("POST", QStringLiteral("/api/auth/login"),
              FakeHub::Reply::json(200, json({{"token", token}})));
}
