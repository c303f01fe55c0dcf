#pragma once

#include "services/hub_connections.h"
#include "services/hub_transport.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>

class HttpAnswer;

// One HTTP/1.1 request to the hub and its answer, on the thread this object lives on, with the
// transport's rules: no proxy, redirects only to the same scheme, host and port and at most
// HubTransport::kMaxRedirects, an answer of at most HubTransport::kMaxAnswerBytes, and an idle
// limit when one is given. The body is read in large pieces while the socket drains.
class HubExchange final : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QUrl url;
        HubTransport::Headers headers; // Host, Content-Length and Connection are added
        // Sent with a Content-Length when present: open, of known size, able to seek to its
        // start (a redirect with 307 or 308 sends it again).
        std::unique_ptr<QIODevice> body;
        // How long the exchange may receive nothing before it fails; zero: no limit.
        std::chrono::milliseconds idleLimit = std::chrono::milliseconds::zero();
    };

    struct Answer {
        int status = 0;
        QByteArray body;
    };

    // How it ended; see answer().
    struct Outcome {
        enum class Kind { Answer, Network, TooLarge, File };
        Kind kind = Kind::Network;
        Answer answer;
        QString text;
        QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    };

    // `connections`: where to find and leave an open connection; none: a connection of its own,
    // closed after the answer.
    explicit HubExchange(Request request, std::shared_ptr<HubConnections> connections = {});
    ~HubExchange() override;

    // Exchanges are numbered from 1 as they are made: the last number given, and whether one made
    // after `serial` is still alive. An exchange is deleted only once its answer was handled, so
    // tests wait on this for the client to have done what an answer leads to.
    [[nodiscard]] static quint64 lastSerial();
    [[nodiscard]] static bool anyAliveAfter(quint64 serial);

    // Starts the exchange; finished() follows, perhaps before this returns.
    void start();
    [[nodiscard]] bool isFinished() const { return m_done; }

    // The answer, once finished; throws NetworkError when no answer came (the connection failed
    // or broke, the idle limit passed, a redirect was refused), FormatError for an answer over
    // the size limit, FileError when the body could not be read.
    [[nodiscard]] Answer answer();

signals:
    // Body bytes sent so far and the body's size, now and then, and once at the end.
    void progressed(qint64 sent, qint64 total);
    void finished();

private:
    // Opens a connection, or takes a kept one unless `reuseKept` is false, and sends the request.
    void open(bool reuseKept = true);
    void onConnected();
    void pump();
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onClosed();
    void settle(bool closed);
    void follow(const QByteArray& location, int status);
    void rewind();
    void failSocket();
    void failNetwork(QNetworkReply::NetworkError code, const QString& text);
    void finish(Outcome ended);
    // Drops the connection without a word to the hub.
    void closeSocket();
    void release();
    [[nodiscard]] QByteArray target() const;
    [[nodiscard]] QByteArray hostHeader() const;

    Request m_request;
    std::shared_ptr<HubConnections> m_connections;
    qint64 m_total = 0;
    bool m_sendBody = false;
    QAbstractSocket* m_socket = nullptr; // a child
    bool m_reused = false;               // m_socket was kept open from an earlier call
    bool m_received = false;             // a byte of this attempt's answer arrived
    std::unique_ptr<HttpAnswer> m_answer;
    QTimer* m_idle = nullptr;
    qint64 m_headBytes = 0;
    qint64 m_written = 0;
    qint64 m_reported = 0;
    int m_redirects = 0;
    bool m_done = false;
    Outcome m_outcome;
    quint64 m_serial = 0;
};
