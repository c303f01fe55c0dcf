#include "services/hub_exchange.h"

#include "services/http_answer.h"
#include "services/hub_errors.h"

#include <QMap>
#include <QMutex>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>

namespace {

// The body is read in pieces of this size, and read again once the socket holds less than the
// high-water mark: enough to keep the connection busy, little enough to leave memory alone.
constexpr qint64 kPieceBytes = qint64(1) << 20;
constexpr qint64 kHighWater = qint64(2) << 20;

// Every exchange not yet deleted, by its number, in a map that is never freed: an exchange still
// waiting when the program ends (a call that a closed screen no longer awaits) stays reachable,
// with the coroutine that waits for it, instead of looking like a leak to LeakSanitizer. Uploads
// end on their own thread, hence the lock.
class LiveExchanges {
public:
    static quint64 add(const HubExchange* exchange) {
        const QMutexLocker lock(&guard());
        state().live.insert(++state().last, exchange);
        return state().last;
    }
    static void remove(quint64 serial) {
        const QMutexLocker lock(&guard());
        state().live.remove(serial);
    }
    static quint64 last() {
        const QMutexLocker lock(&guard());
        return state().last;
    }
    static bool anyAfter(quint64 serial) {
        const QMutexLocker lock(&guard());
        const QMap<quint64, const HubExchange*>& live = state().live;
        return !live.isEmpty() && live.lastKey() > serial;
    }

private:
    struct State {
        quint64 last = 0;
        QMap<quint64, const HubExchange*> live;
    };
    static QMutex& guard() {
        static auto* mutex = new QMutex;
        return *mutex;
    }
    static State& state() {
        static auto* live = new State;
        return *live;
    }
};

} // namespace

HubExchange::HubExchange(Request request, std::shared_ptr<HubConnections> connections)
    : m_request(std::move(request))
    , m_connections(std::move(connections)) {
    if (m_request.body) {
        m_sendBody = true;
        m_total = m_request.body->size();
    }
    m_serial = LiveExchanges::add(this);
}

HubExchange::~HubExchange() {
    LiveExchanges::remove(m_serial);
}

quint64 HubExchange::lastSerial() {
    return LiveExchanges::last();
}

bool HubExchange::anyAliveAfter(quint64 serial) {
    return LiveExchanges::anyAfter(serial);
}

void HubExchange::start() {
    if (m_request.idleLimit > std::chrono::milliseconds::zero()) {
        m_idle = new QTimer(this);
        m_idle->setSingleShot(true);
        m_idle->setInterval(m_request.idleLimit);
        connect(m_idle, &QTimer::timeout, this, [this] {
            const NetworkError silent = HubTransport::idleFailure(m_request.idleLimit);
            failNetwork(silent.code(), silent.text());
        });
        m_idle->start();
    }
    open();
}

HubExchange::Answer HubExchange::answer() {
    switch (m_outcome.kind) {
    case Outcome::Kind::Answer:
        return std::move(m_outcome.answer);
    case Outcome::Kind::TooLarge:
        throw FormatError(QString::fromLatin1(HubTransport::kInvalidResponse));
    case Outcome::Kind::File:
        throw FileError(m_outcome.text);
    case Outcome::Kind::Network:
        break;
    }
    throw NetworkError(m_outcome.text, m_outcome.code);
}

void HubExchange::open(bool reuseKept) {
    m_answer = std::make_unique<HttpAnswer>(HubTransport::kMaxAnswerBytes);
    m_written = 0;
    m_received = false;
    const QString scheme = m_request.url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        failNetwork(QNetworkReply::ProtocolUnknownError,
                    QStringLiteral("Protocol \"%1\" is unknown").arg(m_request.url.scheme()));
        return;
    }
    QAbstractSocket* kept =
        reuseKept && m_connections ? m_connections->take(m_request.url) : nullptr;
    m_reused = kept != nullptr;
    const bool secure = HubConnections::isSecure(m_request.url);
    m_socket = kept ? kept : secure ? new QSslSocket : new QTcpSocket;
    m_socket->setParent(this);
    connect(m_socket, &QAbstractSocket::bytesWritten, this, &HubExchange::onBytesWritten);
    connect(m_socket, &QAbstractSocket::readyRead, this, &HubExchange::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HubExchange::onClosed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HubExchange::onClosed);
    if (kept) {
        onConnected();
        return;
    }
    m_socket->setProxy(QNetworkProxy::NoProxy);
    const auto port = quint16(m_request.url.port(HubConnections::defaultPort(m_request.url)));
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket)) {
        connect(ssl, &QSslSocket::encrypted, this, &HubExchange::onConnected);
        ssl->connectToHostEncrypted(m_request.url.host(), port);
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, &HubExchange::onConnected);
        m_socket->connectToHost(m_request.url.host(), port);
    }
}

void HubExchange::onConnected() {
    QByteArray head =
        m_request.method + ' ' + target() + " HTTP/1.1\r\nHost: " + hostHeader() + "\r\n";
    for (const auto& [name, value] : m_request.headers)
        head += name + ": " + value + "\r\n";
    if (m_sendBody)
        head += "Content-Length: " + QByteArray::number(m_total) + "\r\n";
    if (!m_connections)
        head += "Connection: close\r\n";
    head += "\r\n";
    m_headBytes = head.size();
    m_socket->write(head);
    pump();
}

// Keeps the socket fed until the body has gone out.
void HubExchange::pump() {
    if (!m_sendBody)
        return;
    QIODevice& body = *m_request.body;
    while (!m_done && !body.atEnd() && m_socket->bytesToWrite() < kHighWater) {
        QByteArray piece(qsizetype(std::min(kPieceBytes, m_total - body.pos())), Qt::Uninitialized);
        const qint64 read = body.read(piece.data(), piece.size());
        if (read <= 0) {
            finish({.kind = Outcome::Kind::File, .text = body.errorString()});
            return;
        }
        piece.truncate(qsizetype(read));
        m_socket->write(piece);
    }
}

void HubExchange::onBytesWritten(qint64 bytes) {
    m_written += bytes;
    if (m_sendBody && m_total > 0) {
        const qint64 sent = std::clamp(m_written - m_headBytes, qint64(0), m_total);
        // About two hundred reports for a large body, and always the last one.
        if (sent == m_total || sent - m_reported >= std::max(m_total / 200, kPieceBytes)) {
            m_reported = sent;
            emit progressed(sent, m_total);
        }
    }
    pump();
}

void HubExchange::onReadyRead() {
    if (m_done)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_received = true;
    if (m_idle)
        m_idle->start();
    m_answer->feed(bytes);
    settle(false);
}

void HubExchange::onClosed() {
    if (m_done)
        return;
    const QByteArray rest = m_socket->readAll();
    if (!rest.isEmpty()) {
        m_received = true;
        m_answer->feed(rest);
    }
    if (!m_answer->isDone() && !m_answer->hasFailed() &&
        m_socket->state() != QAbstractSocket::UnconnectedState &&
        m_socket->error() != QAbstractSocket::RemoteHostClosedError)
        return; // an error that leaves the connection up is not an end
    settle(true);
}

// Ends the exchange once its answer is known; `closed`: the connection has ended.
void HubExchange::settle(bool closed) {
    if (closed && !m_answer->isDone() && !m_answer->hasFailed()) {
        // A kept connection that the hub closed before this request reached it: once more, on a
        // new connection.
        if (m_reused && !m_received) {
            closeSocket();
            rewind();
            open(false);
            return;
        }
        const QAbstractSocket::SocketError error = m_socket->error();
        if (error != QAbstractSocket::RemoteHostClosedError &&
            error != QAbstractSocket::UnknownSocketError) {
            failSocket();
            return;
        }
        m_answer->endOfStream();
        if (!m_answer->isDone() && m_answer->wasCutOff()) {
            failNetwork(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
            return;
        }
    }
    if (m_answer->hasFailed()) {
        if (m_answer->isTooLarge())
            finish({.kind = Outcome::Kind::TooLarge});
        else
            failNetwork(QNetworkReply::ProtocolFailure,
                        QString::fromLatin1(HubTransport::kInvalidResponse));
        return;
    }
    if (!m_answer->isDone())
        return;
    const int status = m_answer->status();
    const QByteArray location = m_answer->header("Location");
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (redirect && !location.isEmpty()) {
        follow(location, status);
        return;
    }
    finish({.kind = Outcome::Kind::Answer, .answer = {status, m_answer->body()}});
}

// The same request again at `location`, if it is on the hub; 307 and 308 send the body again,
// the others ask with GET, as browsers do.
void HubExchange::follow(const QByteArray& location, int status) {
    const QUrl next = m_request.url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    if (!next.isValid() || !HubConnections::sameOrigin(next, m_request.url)) {
        const NetworkError refused = HubTransport::redirectRefused();
        failNetwork(refused.code(), refused.text());
        return;
    }
    if (++m_redirects > HubTransport::kMaxRedirects) {
        failNetwork(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"));
        return;
    }
    if (status == 307 || status == 308) {
        rewind();
    } else {
        m_request.method = "GET";
        m_sendBody = false;
        m_request.headers.removeIf([](const auto& header) {
            return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    }
    release();
    m_request.url = next;
    open();
}

// Makes the body go out again from its start.
void HubExchange::rewind() {
    if (m_sendBody)
        m_request.body->seek(0);
    m_reported = 0;
}

void HubExchange::failSocket() {
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        failNetwork(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"));
        break;
    case QAbstractSocket::HostNotFoundError:
        failNetwork(QNetworkReply::HostNotFoundError,
                    QStringLiteral("Host %1 not found").arg(m_request.url.host()));
        break;
    case QAbstractSocket::SocketTimeoutError:
        failNetwork(QNetworkReply::TimeoutError, m_socket->errorString());
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        failNetwork(QNetworkReply::SslHandshakeFailedError, m_socket->errorString());
        break;
    default:
        failNetwork(QNetworkReply::UnknownNetworkError, m_socket->errorString());
        break;
    }
}

void HubExchange::failNetwork(QNetworkReply::NetworkError code, const QString& text) {
    finish({.kind = Outcome::Kind::Network, .text = text, .code = code});
}

void HubExchange::finish(Outcome ended) {
    if (m_done)
        return;
    m_done = true;
    m_outcome = std::move(ended);
    if (m_idle)
        m_idle->stop();
    if (m_outcome.kind == Outcome::Kind::Answer)
        release();
    else
        closeSocket();
    emit finished();
}

// Leaves the connection for a later call when the answer allows it, or closes it.
void HubExchange::release() {
    if (m_socket && m_connections && m_answer->keepsConnection() &&
        m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() == 0) {
        m_socket->disconnect(this);
        m_connections->give(m_request.url, std::exchange(m_socket, nullptr));
        return;
    }
    closeSocket();
}

void HubExchange::closeSocket() {
    if (m_socket)
        HubConnections::discard(std::exchange(m_socket, nullptr), this);
}

QByteArray HubExchange::target() const {
    QByteArray path = m_request.url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (m_request.url.hasQuery())
        path += '?' + m_request.url.query(QUrl::FullyEncoded).toLatin1();
    return path;
}

QByteArray HubExchange::hostHeader() const {
    QByteArray host = m_request.url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = m_request.url.port();
    if (port != -1 && port != HubConnections::defaultPort(m_request.url))
        host += ':' + QByteArray::number(port);
    return host;
}
