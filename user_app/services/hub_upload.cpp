#include "services/hub_upload.h"

#include "services/http_answer.h"
#include "services/hub_errors.h"

#include <QCoroSignal>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <tuple>

namespace HubUpload {

namespace {

// The body is read in pieces of this size, and read again once the socket holds less than the
// high-water mark: enough to keep the connection busy, little enough to leave memory alone.
constexpr qint64 kPieceBytes = qint64(1) << 20;
constexpr qint64 kHighWater = qint64(2) << 20;

// How an exchange ended, read by the calling thread once finished() has arrived.
struct Outcome {
    enum class Kind { Answer, Network, TooLarge, File };
    Kind kind = Kind::Network;
    Answer answer;
    QString text;
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
};

// One POST and the redirects it follows, on the thread it was moved to.
class Exchange final : public QObject {
    Q_OBJECT

public:
    Exchange(QUrl url, HubTransport::Headers headers, std::unique_ptr<MultipartBody> body)
        : m_url(std::move(url))
        , m_headers(std::move(headers))
        , m_body(body.release()) {
        m_body->setParent(this);
        m_total = m_body->size();
    }

    // Read by the calling thread after finished(), when this object no longer touches it.
    Outcome outcome;

    void start() { open(); }

signals:
    void progressed(qint64 sent, qint64 total);
    void finished();

private:
    void open() {
        m_answer = std::make_unique<HttpAnswer>(HubTransport::kMaxAnswerBytes);
        m_written = 0;
        const QString scheme = m_url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            failNetwork(QNetworkReply::ProtocolUnknownError,
                        QStringLiteral("Protocol \"%1\" is unknown").arg(m_url.scheme()));
            return;
        }
        const bool secure = scheme == QLatin1String("https");
        QAbstractSocket* socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
        m_socket = socket;
        socket->setProxy(QNetworkProxy::NoProxy);
        connect(socket, &QAbstractSocket::bytesWritten, this, &Exchange::onBytesWritten);
        connect(socket, &QAbstractSocket::readyRead, this, &Exchange::onReadyRead);
        connect(socket, &QAbstractSocket::disconnected, this, &Exchange::onClosed);
        connect(socket, &QAbstractSocket::errorOccurred, this, &Exchange::onClosed);
        const quint16 port = quint16(m_url.port(secure ? 443 : 80));
        if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
            connect(ssl, &QSslSocket::encrypted, this, &Exchange::onConnected);
            ssl->connectToHostEncrypted(m_url.host(), port);
        } else {
            connect(socket, &QAbstractSocket::connected, this, &Exchange::onConnected);
            socket->connectToHost(m_url.host(), port);
        }
    }

    void onConnected() {
        QByteArray head = m_method + ' ' + target() + " HTTP/1.1\r\nHost: " + hostHeader() + "\r\n";
        for (const auto& [name, value] : m_headers)
            if (m_sendBody || name.compare("Content-Type", Qt::CaseInsensitive) != 0)
                head += name + ": " + value + "\r\n";
        if (m_sendBody)
            head += "Content-Length: " + QByteArray::number(m_total) + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_headBytes = head.size();
        m_socket->write(head);
        pump();
    }

    // Keeps the socket fed until the body has gone out.
    void pump() {
        if (!m_sendBody)
            return;
        while (!m_done && !m_body->atEnd() && m_socket->bytesToWrite() < kHighWater) {
            QByteArray piece(qsizetype(std::min(kPieceBytes, m_total - m_body->pos())),
                             Qt::Uninitialized);
            const qint64 read = m_body->read(piece.data(), piece.size());
            if (read <= 0) {
                finish({.kind = Outcome::Kind::File, .text = m_body->errorString()});
                return;
            }
            piece.truncate(qsizetype(read));
            m_socket->write(piece);
        }
    }

    void onBytesWritten(qint64 bytes) {
        m_written += bytes;
        if (m_sendBody) {
            const qint64 sent = std::clamp(m_written - m_headBytes, qint64(0), m_total);
            // About two hundred reports for a large body, and always the last one.
            if (sent == m_total || sent - m_reported >= std::max(m_total / 200, kPieceBytes)) {
                m_reported = sent;
                emit progressed(sent, m_total);
            }
        }
        pump();
    }

    void onReadyRead() {
        if (m_done)
            return;
        m_answer->feed(m_socket->readAll());
        settle(false);
    }

    void onClosed() {
        if (m_done)
            return;
        m_answer->feed(m_socket->readAll());
        if (!m_answer->isDone() && !m_answer->hasFailed() &&
            m_socket->state() != QAbstractSocket::UnconnectedState &&
            m_socket->error() != QAbstractSocket::RemoteHostClosedError)
            return; // an error that leaves the connection up is not an end
        settle(true);
    }

    // Ends the exchange once its answer is known; `closed`: the connection has ended.
    void settle(bool closed) {
        if (closed && !m_answer->isDone() && !m_answer->hasFailed()) {
            if (m_socket->error() != QAbstractSocket::RemoteHostClosedError &&
                m_socket->error() != QAbstractSocket::UnknownSocketError) {
                failSocket();
                return;
            }
            m_answer->endOfStream();
            if (!m_answer->isDone() && m_answer->wasCutOff()) {
                failNetwork(QNetworkReply::RemoteHostClosedError,
                            QStringLiteral("Connection closed"));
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
    void follow(const QByteArray& location, int status) {
        const QUrl next = m_url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
        const auto origin = [](const QUrl& url) {
            const QString scheme = url.scheme().toLower();
            return std::tuple(scheme, url.host().toLower(),
                              url.port(scheme == QLatin1String("https") ? 443 : 80));
        };
        if (!next.isValid() || origin(next) != origin(m_url)) {
            const NetworkError refused = HubTransport::redirectRefused();
            failNetwork(refused.code(), refused.text());
            return;
        }
        if (++m_redirects > HubTransport::kMaxRedirects) {
            failNetwork(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"));
            return;
        }
        if (status == 307 || status == 308) {
            m_body->seek(0);
            m_reported = 0;
        } else {
            m_method = "GET";
            m_sendBody = false;
        }
        m_url = next;
        closeSocket();
        open();
    }

    void failSocket() {
        const QAbstractSocket::SocketError error = m_socket->error();
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            failNetwork(QNetworkReply::ConnectionRefusedError,
                        QStringLiteral("Connection refused"));
            break;
        case QAbstractSocket::HostNotFoundError:
            failNetwork(QNetworkReply::HostNotFoundError,
                        QStringLiteral("Host %1 not found").arg(m_url.host()));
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

    void failNetwork(QNetworkReply::NetworkError code, const QString& text) {
        finish({.kind = Outcome::Kind::Network, .text = text, .code = code});
    }

    void finish(Outcome ended) {
        if (m_done)
            return;
        m_done = true;
        outcome = std::move(ended);
        closeSocket();
        emit finished();
    }

    // Drops the socket without a word to the hub; deleted later, as this may run in its signal.
    void closeSocket() {
        if (!m_socket)
            return;
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }

    QByteArray target() const {
        QByteArray path = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (path.isEmpty())
            path = "/";
        if (m_url.hasQuery())
            path += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
        return path;
    }

    QByteArray hostHeader() const {
        QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        const bool secure = m_url.scheme().toLower() == QLatin1String("https");
        const int port = m_url.port();
        if (port != -1 && port != (secure ? 443 : 80))
            host += ':' + QByteArray::number(port);
        return host;
    }

    QUrl m_url;
    HubTransport::Headers m_headers;
    MultipartBody* m_body; // a child
    QByteArray m_method = "POST";
    bool m_sendBody = true;
    qint64 m_total = 0;
    QAbstractSocket* m_socket = nullptr; // a child
    std::unique_ptr<HttpAnswer> m_answer;
    qint64 m_headBytes = 0;
    qint64 m_written = 0;
    qint64 m_reported = 0;
    int m_redirects = 0;
    bool m_done = false;
};

// Lives on the calling thread: the exchange's signals reach the awaiting coroutine through it.
class Relay final : public QObject {
    Q_OBJECT

signals:
    void done();
};

// The thread and the exchange on it; ending it deletes the exchange on its own thread first.
class Worker {
public:
    explicit Worker(Exchange* exchange)
        : m_exchange(exchange) {
        m_exchange->moveToThread(&m_thread);
        m_thread.start();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() {
        QMetaObject::invokeMethod(
            m_exchange, [exchange = m_exchange] { delete exchange; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    Exchange* m_exchange;
};

} // namespace

QCoro::Task<Answer> post(QUrl url, HubTransport::Headers headers,
                         std::unique_ptr<MultipartBody> body, Progress progress) {
    auto* exchange = new Exchange(std::move(url), std::move(headers), std::move(body));
    Relay relay;
    QObject::connect(exchange, &Exchange::progressed, &relay,
                     [progress = std::move(progress)](qint64 sent, qint64 total) {
                         if (progress)
                             progress(sent, total);
                     });
    QObject::connect(exchange, &Exchange::finished, &relay, &Relay::done);
    const Worker worker(exchange);
    QMetaObject::invokeMethod(exchange, &Exchange::start, Qt::QueuedConnection);
    co_await qCoro(&relay, &Relay::done);

    Outcome& outcome = exchange->outcome;
    switch (outcome.kind) {
    case Outcome::Kind::Answer:
        co_return std::move(outcome.answer);
    case Outcome::Kind::TooLarge:
        throw FormatError(QString::fromLatin1(HubTransport::kInvalidResponse));
    case Outcome::Kind::File:
        throw FileError(outcome.text);
    case Outcome::Kind::Network:
        break;
    }
    throw NetworkError(outcome.text, outcome.code);
}

} // namespace HubUpload

#include "hub_upload.moc"
