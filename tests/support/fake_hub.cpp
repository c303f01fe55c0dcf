#include "support/fake_hub.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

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
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// Parsing state of one connection.
struct FakeHub::Connection {
    int number = 0;
    QByteArray buffer;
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
    // Connections still open (a stalled or unanswered reply) end here, before the members that
    // their signals would reach are gone.
    for (auto it = m_state.cbegin(); it != m_state.cend(); ++it) {
        it.key()->disconnect(this);
        delete it.key();
        delete it.value();
    }
}

bool FakeHub::listen() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakeHub::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeHub::route(const QByteArray& method, const QString& path, Reply reply) {
    route(method, path, [reply](const Request&) { return reply; });
}

void FakeHub::route(const QByteArray& method, const QString& path, Handler handler) {
    m_routes.insert(routeKey(method, path), std::move(handler));
}

bool FakeHub::waitForRequests(int count, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (m_requests.size() < count && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return m_requests.size() >= count;
}

void FakeHub::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* state = new Connection;
        state->number = ++m_connections;
        m_state.insert(socket, state);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete m_state.take(socket);
            socket->deleteLater();
        });
        readFrom(socket);
    }
}

void FakeHub::readFrom(QTcpSocket* socket) {
    Connection* state = m_state.value(socket);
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
            state->request.method = requestLine.value(0);
            state->request.target = requestLine.value(1);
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
                if (state->buffer.size() < lineEnd + 2 + size + 2)
                    return;
                if (m_keepBodies)
                    state->request.body += state->buffer.mid(lineEnd + 2, size);
                state->request.bodySize += size;
                state->buffer.remove(0, lineEnd + 2 + size + 2);
                if (size == 0)
                    break;
            }
        } else {
            const qint64 take = std::min<qint64>(state->remaining, state->buffer.size());
            if (m_keepBodies)
                state->request.body += state->buffer.left(take);
            state->request.bodySize += take;
            state->buffer.remove(0, take);
            state->remaining -= take;
            if (state->remaining > 0)
                return;
        }
        state->inBody = false;
        m_requests.append(state->request);
        answer(socket, state->request);
        Q_EMIT requestReceived();
    }
}

void FakeHub::answer(QTcpSocket* socket, const Request& request) {
    const auto handler = m_routes.find(routeKey(request.method, request.path));
    const Reply reply = handler != m_routes.end()
                            ? (*handler)(request)
                            : Reply::json(404, QByteArrayLiteral(R"({"error":"No such route"})"));
    if (reply.mode == Reply::Mode::NoAnswer)
        return;
    QPointer<QTcpSocket> target(socket);
    auto send = [target, reply] {
        if (!target)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                          reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        const bool stall = reply.mode == Reply::Mode::Stall;
        const bool partial = stall || reply.mode == Reply::Mode::CutOff;
        target->write(head + (partial ? reply.body.left(reply.cutOffAfter) : reply.body));
        target->flush();
        if (!stall)
            target->disconnectFromHost();
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}
