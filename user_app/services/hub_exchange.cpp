#include "services/hub_exchange.h"

#include "services/http_answer.h"
#include "services/hub_errors.h"

#include <QCoroSignal>
#include <QEvent>
#include <QMap>
#include <QMutex>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QSysInfo>
#include <QTcpSocket>
#include <algorithm>
#include <limits>

namespace {

// The body is read in pieces of this size, each handed to the socket once it holds nothing, and at
// most kHighWater at a time before the events that wait have their turn: enough to keep the
// connection busy, little enough to leave memory alone.
constexpr qint64 kPieceBytes = qint64(1) << 20;
constexpr qint64 kHighWater = qint64(2) << 20;
// What is read at least at a time: an unbuffered socket finds the connection's end with a read.
constexpr qint64 kLeastRead = 16 * 1024;

// How the client names itself to the hub and to anything between: its name, its version and the
// kind of system, nothing of the machine or its user.
const QByteArray& userAgent() {
    static const QByteArray agent = [] {
        const QString kernel = QSysInfo::kernelType();
        const QByteArray system = kernel == QLatin1String("winnt")    ? "Windows"
                                  : kernel == QLatin1String("darwin") ? "macOS"
                                  : kernel == QLatin1String("linux")  ? "Linux"
                                                                      : kernel.toLatin1();
        return "Tarnel/" TARNEL_VERSION " (" + system + ')';
    }();
    return agent;
}

// Every exchange not yet deleted, by its number, in a map that is never freed: an exchange still
// waiting when the program ends (a call that a closed screen no longer awaits) stays reachable,
// with the coroutine that waits for it, instead of looking like a leak to LeakSanitizer. Uploads
// end on their own thread, hence the lock.
class LiveExchanges {
public:
    static quint64 add(const HubExchange* exchange) {
        const QMutexLocker lock(&guard());
        // Numbers start at 1, so 0 is never an exchange's number and anyAfter(0) asks whether any
        // is alive.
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
        // The map is sorted by number, so its last key is enough: with 3 and 7 alive, anyAfter(5)
        // is true and anyAfter(7) false.
        return !live.isEmpty() && live.lastKey() > serial;
    }

private:
    struct State {
        quint64 last = 0;
        QMap<quint64, const HubExchange*> live;
    };
    static QMutex& guard() {
        // The language makes this first initialisation thread-safe, so the mutex itself needs no
        // other lock.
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
        // Becomes the Content-Length, so the body must know its size; it must also be seekable,
        // since rewind() may send it again.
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
    if (const QPointer<Cancellation> cancellation = m_request.cancellation) {
        if (cancellation->isCancelled()) {
            finish({.kind = Outcome::Kind::Cancelled});
            return;
        }
        connect(cancellation, &Cancellation::cancelled, this,
                [this] { finish({.kind = Outcome::Kind::Cancelled}); });
    }
    m_idle = silenceAfter(m_request.idleLimit, "arrived");
    m_stall = silenceAfter(m_request.stallLimit, "moved");
    m_connectLimit =
        timeoutAfter(m_request.connectLimit, QStringLiteral("No connection to %1 within %2 ms.")
                                                 .arg(m_request.url.authority())
                                                 .arg(m_request.connectLimit.count()));
    open();
}

QTimer* HubExchange::timeoutAfter(std::chrono::milliseconds limit, const QString& text) {
    if (limit <= std::chrono::milliseconds::zero())
        return nullptr;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(limit);
    connect(timer, &QTimer::timeout, this,
            [this, text] { failNetwork(NetworkError::Reason::Timeout, text); });
    timer->start();
    return timer;
}

QTimer* HubExchange::silenceAfter(std::chrono::milliseconds limit, const char* what) {
    const qint64 seconds = (limit.count() + 999) / 1000;
    return timeoutAfter(limit, QStringLiteral("The hub stopped answering: nothing %1 for %2 s.")
                                   .arg(QLatin1String(what))
                                   .arg(seconds));
}

QCoro::Task<HubExchange::Answer> HubExchange::run(Request request,
                                                  std::shared_ptr<HubConnections> connections) {
    // Deleted later: the coroutine resumes inside the exchange's own finished() signal.
    const std::unique_ptr<HubExchange, HubTransport::DeleteLater> running(
        new HubExchange(std::move(request), std::move(connections)));
    running->start();
    if (!running->isFinished())
        co_await qCoro(running.get(), &HubExchange::finished);
    co_return running->answer();
}

HubExchange::Answer HubExchange::answer() {
    switch (m_outcome.kind) {
    case Outcome::Kind::Answer:
        return std::move(m_outcome.answer);
    case Outcome::Kind::TooLarge:
        throw FormatError(QString::fromLatin1(HubTransport::kInvalidResponse));
    case Outcome::Kind::File:
        throw FileError(m_outcome.text);
    case Outcome::Kind::Cancelled:
        throw CancelledError(QStringLiteral("Cancelled"));
    case Outcome::Kind::Network:
        break;
    }
    throw NetworkError(m_outcome.text, m_outcome.reason);
}

void HubExchange::open(bool reuseKept) {
    // A body that goes to a sink is not held, and has no size limit.
    m_answer = std::make_unique<HttpAnswer>(m_request.sink ? std::numeric_limits<qint64>::max()
                                                           : HubTransport::kMaxAnswerBytes);
    m_written = 0;
    m_received = false;
    m_answeredEarly = false;
    m_sinking = false;
    const QString scheme = m_request.url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        failNetwork(NetworkError::Reason::Protocol,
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
        // Unbuffered: the body's writes go to the system as they are made, and what the hub
        // sends stays with the system until it is read. An answer that arrives while the body is
        // still going out is read before the next write, which would fail on a connection that
        // the hub has reset and take that answer with it.
        m_socket->connectToHost(m_request.url.host(), port,
                                QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
}

void HubExchange::onConnected() {
    if (m_connectLimit)
        m_connectLimit->stop();
    QByteArray head = m_request.method + ' ' + target() + " HTTP/1.1\r\nHost: " + hostHeader() +
                      "\r\nUser-Agent: " + userAgent() + "\r\n";
    for (const auto& [name, value] : m_request.headers)
        head += name + ": " + value + "\r\n";
    if (m_sendBody)
        head += "Content-Length: " + QByteArray::number(m_total) + "\r\n";
    if (!m_connections)
        head += "Connection: close\r\n";
    head += "\r\n";
    m_headBytes = head.size();
    watchWrites();
    // What arrives just before a reset is read from the held socket, after the write that met
    // the reset. Over TLS those bytes could not be read without the session: nothing is held.
    if (m_sendBody && !qobject_cast<QSslSocket*>(m_socket))
        m_held = HeldSocket(m_socket->socketDescriptor());
    if (write(head))
        pump();
}

// The socket writes what it holds when its write notifier says that the system takes more. A
// write on a connection that the hub has reset fails and closes the connection, and an answer
// that arrived before the reset goes with it unread: what has arrived is read first.
void HubExchange::watchWrites() {
    if (!m_sendBody || qobject_cast<QSslSocket*>(m_socket))
        return;
    const QList<QSocketNotifier*> notifiers = m_socket->findChildren<QSocketNotifier*>();
    for (QSocketNotifier* notifier : notifiers) {
        if (notifier->type() == QSocketNotifier::Write) {
            m_writes = notifier;
            notifier->installEventFilter(this);
        }
    }
}

bool HubExchange::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_writes || event->type() != QEvent::SockAct)
        return false;
    if (!m_done && m_socket->bytesAvailable() > 0)
        take(End::Open);
    return m_done || watched != m_writes; // an answer ended the exchange, or this attempt
}

// Keeps the socket fed until the body has gone out, one piece at a time once the socket holds
// nothing: an answer that comes first is read before anything more is written, and ends the body.
void HubExchange::pump() {
    if (!m_sendBody || m_done)
        return;
    QIODevice& body = *m_request.body;
    const QAbstractSocket* socket = m_socket; // a new attempt pumps on its own
    qint64 budget = kHighWater;
    while (!m_done && m_socket == socket && !m_answeredEarly && !body.atEnd() &&
           m_socket->bytesToWrite() == 0) {
        if (budget <= 0) {
            // The system took it all at once: the rest after the events that wait.
            QMetaObject::invokeMethod(this, &HubExchange::pump, Qt::QueuedConnection);
            return;
        }
        QByteArray piece(qsizetype(std::min(kPieceBytes, m_total - body.pos())), Qt::Uninitialized);
        const qint64 read = body.read(piece.data(), piece.size());
        if (read <= 0) {
            finish({.kind = Outcome::Kind::File, .text = body.errorString()});
            return;
        }
        piece.truncate(qsizetype(read));
        // Checked last thing before the write: an answer that came is read first.
        if (m_socket->bytesAvailable() > 0) {
            body.seek(body.pos() - read);
            onReadyRead();
            continue;
        }
        if (!write(piece))
            return;
        budget -= read;
    }
}

bool HubExchange::write(const QByteArray& bytes) {
    const qint64 held = m_socket->bytesToWrite();
    if (m_socket->write(bytes) < 0) {
        take(End::Broken);
        return false;
    }
    account(bytes.size() - (m_socket->bytesToWrite() - held));
    return true;
}

void HubExchange::account(qint64 bytes) {
    m_written += bytes;
    if (m_stall && bytes > 0)
        m_stall->start();
    if (m_sendBody && m_total > 0) {
        const qint64 sent = std::clamp(m_written - m_headBytes, qint64(0), m_total);
        // About two hundred reports for a large body, and always the last one.
        if (sent > m_reported &&
            (sent == m_total || sent - m_reported >= std::max(m_total / 200, kPieceBytes))) {
            m_reported = sent;
            emit progressed(sent, m_total);
        }
    }
}

void HubExchange::onBytesWritten(qint64 bytes) {
    account(bytes);
    pump();
}

bool HubExchange::bodySent() const {
    return !m_sendBody || m_written >= m_headBytes + m_total;
}

void HubExchange::onReadyRead() {
    if (!m_done)
        take(End::Open);
}

void HubExchange::onClosed() {
    if (!m_done)
        take(End::Signalled);
}

void HubExchange::take(End end) {
    // At an end, what the socket layer may have closed over is read first, from the held socket.
    const QByteArray bytes =
        end == End::Open ? readArrived(false) : m_held.drain() + readArrived(true);
    if (!bytes.isEmpty()) {
        m_received = true;
        for (QTimer* silence : {m_idle, m_stall})
            if (silence)
                silence->start();
        m_answer->feed(bytes);
    }
    if (m_request.sink && !sinkBody())
        return;
    if (!bodySent() && m_answer->state() != HttpAnswer::State::Head)
        m_answeredEarly = true;
    // An unbuffered socket tells of the connection's end only to a read.
    const bool unconnected = m_socket->state() == QAbstractSocket::UnconnectedState;
    if (end == End::Open && !unconnected) {
        settle(false);
        return;
    }
    if (end == End::Signalled && !unconnected && !m_answer->isDone() && !m_answer->hasFailed() &&
        m_socket->error() != QAbstractSocket::RemoteHostClosedError)
        return; // an error that leaves the connection up is not an end
    settle(true);
}

QByteArray HubExchange::readArrived(bool drain) {
    QByteArray bytes;
    // On an open connection a piece at a time: what is left makes the socket ready again, and a
    // fast sender would otherwise keep this loop reading into memory.
    while (drain || bytes.size() < kPieceBytes) {
        const qsizetype at = bytes.size();
        const qint64 room = std::clamp(m_socket->bytesAvailable(), kLeastRead, kPieceBytes);
        bytes.resize(at + qsizetype(room));
        const qint64 read = m_socket->read(bytes.data() + at, room);
        bytes.resize(at + qsizetype(std::max(read, qint64(0))));
        if (read <= 0)
            break;
    }
    return bytes;
}

bool HubExchange::sinkBody() {
    if (m_answer->state() == HttpAnswer::State::Head || m_answer->hasFailed())
        return true;
    const QByteArray bytes = m_answer->takeBody();
    if (!redirectLocation().isEmpty())
        return true; // a redirect's body is no one's
    if (!m_sinking) {
        m_sinking = true;
        if (!m_request.sink->begin(m_answer->status())) {
            finish({.kind = Outcome::Kind::Answer,
                    .answer = {.status = m_answer->status(), .reason = m_answer->reason()}});
            return false;
        }
        if (const std::optional<qint64> length = m_answer->announcedLength())
            m_request.sink->announce(*length);
    }
    if (!bytes.isEmpty() && !m_request.sink->take(bytes)) {
        finish({.kind = Outcome::Kind::File, .text = m_request.sink->failure()});
        return false;
    }
    return true;
}

QByteArray HubExchange::redirectLocation() const {
    const int status = m_answer->status();
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return redirect ? m_answer->header("Location") : QByteArray();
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
        const bool headArrived = m_answer->state() == HttpAnswer::State::Body;
        m_answer->endOfStream();
        if (!m_answer->isDone() && m_answer->wasCutOff()) {
            // A refusal that came before the whole body had gone out, cut short: the hub's
            // verdict stands, with what arrived of its body.
            if (m_answeredEarly && headArrived && m_answer->status() >= 400) {
                finish({.kind = Outcome::Kind::Answer,
                        .answer = {m_answer->status(), m_answer->body(), m_answer->reason()}});
                return;
            }
            failNetwork(NetworkError::Reason::Closed, QStringLiteral("Connection closed"));
            return;
        }
    }
    if (m_answer->hasFailed()) {
        if (m_answer->isTooLarge())
            finish({.kind = Outcome::Kind::TooLarge});
        else
            failNetwork(NetworkError::Reason::Protocol,
                        QString::fromLatin1(HubTransport::kInvalidResponse));
        return;
    }
    if (!m_answer->isDone())
        return;
    const int status = m_answer->status();
    const QByteArray location = redirectLocation();
    if (!location.isEmpty()) {
        follow(location, status);
        return;
    }
    finish(
        {.kind = Outcome::Kind::Answer, .answer = {status, m_answer->body(), m_answer->reason()}});
}

// The same request again at `location`, if it is on the hub; 307 and 308 send the body again,
// the others ask with GET, as browsers do.
void HubExchange::follow(const QByteArray& location, int status) {
    const QUrl next = m_request.url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    if (!next.isValid() || !HubConnections::sameOrigin(next, m_request.url)) {
        failNetwork(NetworkError::Reason::RedirectRefused,
                    QStringLiteral("The hub redirected the request to another server, which was "
                                   "not followed."));
        return;
    }
    if (++m_redirects > HubTransport::kMaxRedirects) {
        failNetwork(NetworkError::Reason::TooManyRedirects, QStringLiteral("Too many redirects"));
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
    // Progress starts over with the body; a stale count would hold back the reports of the second
    // sending.
    m_reported = 0;
}

void HubExchange::failSocket() {
    using Reason = NetworkError::Reason;
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        failNetwork(Reason::Refused, QStringLiteral("Connection refused"));
        break;
    case QAbstractSocket::HostNotFoundError:
        failNetwork(Reason::HostNotFound,
                    QStringLiteral("Host %1 not found").arg(m_request.url.host()));
        break;
    case QAbstractSocket::SocketTimeoutError:
        failNetwork(Reason::Timeout, m_socket->errorString());
        break;
    case QAbstractSocket::NetworkError:
        failNetwork(Reason::Unreachable, m_socket->errorString());
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        failNetwork(Reason::Tls, m_socket->errorString());
        break;
    default:
        failNetwork(Reason::Unknown, m_socket->errorString());
        break;
    }
}

void HubExchange::failNetwork(NetworkError::Reason reason, const QString& text) {
    finish({.kind = Outcome::Kind::Network, .text = text, .reason = reason});
}

void HubExchange::finish(Outcome ended) {
    if (m_done)
        return;
    m_done = true;
    m_outcome = std::move(ended);
    for (QTimer* limit : {m_idle, m_stall, m_connectLimit})
        if (limit)
            limit->stop();
    if (m_outcome.kind == Outcome::Kind::Answer)
        release();
    else
        closeSocket();
    emit finished();
}

// Leaves the connection for a later call when the answer allows it, or closes it; one whose
// answer came before the whole body never carries another request.
void HubExchange::release() {
    if (m_socket && m_connections && !m_answeredEarly && m_answer->keepsConnection() &&
        m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() == 0) {
        m_held = {};
        m_socket->disconnect(this);
        if (m_writes)
            m_writes->removeEventFilter(this);
        m_writes = nullptr;
        m_connections->give(m_request.url, std::exchange(m_socket, nullptr));
        return;
    }
    closeSocket();
}

void HubExchange::closeSocket() {
    m_held = {};
    if (m_writes)
        m_writes->removeEventFilter(this);
    m_writes = nullptr;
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
