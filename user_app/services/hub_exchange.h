#pragma once

#include "services/cancellation.h"
#include "services/hub_connections.h"
#include "services/hub_errors.h"
#include "services/hub_transport.h"
#include "services/platform/held_socket.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>

class HttpAnswer;

// One HTTP/1.1 request to the hub and its answer, on the thread this object lives on, with the
// transport's rules: no proxy, redirects only to the same scheme, host and port and at most
// HubTransport::kMaxRedirects, an answer of at most HubTransport::kMaxAnswerBytes, and an idle
// limit when one is given. The body is read in large pieces while the socket drains. A hub may
// answer before the whole body has reached it (a refusal of a body too large) and end the
// connection at once: that answer is read before anything more is written, the body stops, and the
// answer is the exchange's, as any answer is (a refusal cut short keeps its status and what arrived
// of its body); such a connection is never kept.
class HubExchange final : public QObject {
    Q_OBJECT

public:
    // Takes the body of the final answer (after redirects) as it arrives, in place of
    // Answer::body and without the answer's size limit. The exchange calls it until finished().
    class BodySink {
    public:
        virtual ~BodySink() = default;
        // The answer's status, once its head has arrived; false: its body is not wanted, and the
        // exchange ends with the answer, its body left unread.
        [[nodiscard]] virtual bool begin(int status) = 0;
        // After begin() took the body: its size as the answer's head announces it
        // (Content-Length); not called for a body without one. Only a hint: the body may still
        // end sooner or be cut off.
        virtual void announce(qint64 bytes) { (void)bytes; }
        // The body's next bytes; false: they could not be kept, and the exchange ends with a
        // FileError of failure().
        [[nodiscard]] virtual bool take(QByteArrayView bytes) = 0;
        [[nodiscard]] virtual QString failure() const = 0;
    };

    struct Request {
        QByteArray method;
        QUrl url;
        // Host, User-Agent, Content-Length and Connection are added; never Expect (the body goes
        // out at once) or Accept-Encoding (an answer is read as it is sent).
        HubTransport::Headers headers;
        // Sent with a Content-Length when present: open, of known size, able to seek to its
        // start (a redirect with 307 or 308 sends it again).
        std::unique_ptr<QIODevice> body;
        // How long the exchange may receive nothing before it fails; zero: no limit.
        std::chrono::milliseconds idleLimit = std::chrono::milliseconds::zero();
        // How long the first connection may take to open, its name's lookup included, before the
        // exchange fails; zero: as long as the system takes.
        std::chrono::milliseconds connectLimit = std::chrono::milliseconds::zero();
        // How long the exchange may move no byte, sent or received, before it fails; zero: no
        // limit.
        std::chrono::milliseconds stallLimit = std::chrono::milliseconds::zero();
        BodySink* sink = nullptr; // none: the body is read whole, within the size limit
        // Ends the exchange as a CancelledError once cancelled; none: it runs to its end.
        QPointer<Cancellation> cancellation;
    };

    struct Answer {
        int status = 0;
        QByteArray body;
        QByteArray reason; // the status line's reason phrase, as sent
    };

    // How it ended; see answer().
    struct Outcome {
        enum class Kind { Answer, Network, TooLarge, File, Cancelled };
        Kind kind = Kind::Network;
        Answer answer;
        QString text;
        NetworkError::Reason reason = NetworkError::Reason::Unknown;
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

    // Makes an exchange of `request` on this thread, over `connections` when given, and completes
    // with its answer; throws as answer() does.
    [[nodiscard]] static QCoro::Task<Answer> run(Request request,
                                                 std::shared_ptr<HubConnections> connections = {});

    // Starts the exchange; finished() follows, perhaps before this returns.
    void start();
    [[nodiscard]] bool isFinished() const { return m_done; }

    // The answer, once finished; throws NetworkError when no answer came (the connection failed
    // or broke or did not open in time, the idle or the stall limit passed, a redirect was
    // refused),
    // FormatError for an answer over the size limit, FileError when the body could not be read or
    // the sink could not keep the answer's, CancelledError when its cancellation was cancelled.
    [[nodiscard]] Answer answer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Body bytes sent so far and the body's size, now and then, and once at the end.
    void progressed(qint64 sent, qint64 total);
    void finished();

private:
    // Opens a connection, or takes a kept one unless `reuseKept` is false, and sends the request.
    void open(bool reuseKept = true);
    // A timer, started, that ends the exchange as a timeout with `text` once `limit` has passed;
    // none for a limit of zero.
    [[nodiscard]] QTimer* timeoutAfter(std::chrono::milliseconds limit, const QString& text);
    // The same for a limit on silence: "The hub stopped answering: nothing {what} for N s.".
    [[nodiscard]] QTimer* silenceAfter(std::chrono::milliseconds limit, const char* what);
    void onConnected();
    // Hears of the socket's write notifier before the socket does.
    void watchWrites();
    void pump();
    // Hands `bytes` to the socket and counts what the system took at once; false when the
    // connection broke under the write, which has then been dealt with.
    [[nodiscard]] bool write(const QByteArray& bytes);
    // Counts body bytes that left, and reports progress now and then.
    void account(qint64 bytes);
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onClosed();
    // What the socket said when the exchange reads: nothing of an end, an end or an error, or a
    // write that failed, which leaves no connection.
    enum class End { Open, Signalled, Broken };
    // Reads what has arrived and goes on from there.
    void take(End end);
    [[nodiscard]] QByteArray readArrived(bool drain);
    // Hands what arrived of the final answer's body to the sink; false when that ended the
    // exchange.
    [[nodiscard]] bool sinkBody();
    // Where the answer sends the request on, when it is a redirect that names a place.
    [[nodiscard]] QByteArray redirectLocation() const;
    [[nodiscard]] bool bodySent() const;
    void settle(bool closed);
    void follow(const QByteArray& location, int status);
    void rewind();
    void failSocket();
    void failNetwork(NetworkError::Reason reason, const QString& text);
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
    QPointer<QSocketNotifier> m_writes;  // m_socket's, watched while the body goes out
    bool m_reused = false;               // m_socket was kept open from an earlier call
    bool m_received = false;             // a byte of this attempt's answer arrived
    bool m_answeredEarly = false;        // the answer's head came before the whole body left
    bool m_sinking = false;              // the sink has begun taking this answer's body
    HeldSocket m_held;                   // m_socket's, while a plain connection carries a body
    std::unique_ptr<HttpAnswer> m_answer;
    QTimer* m_idle = nullptr;  // restarted by each byte received
    QTimer* m_stall = nullptr; // restarted by each byte sent or received
    QTimer* m_connectLimit = nullptr;
    qint64 m_headBytes = 0;
    qint64 m_written = 0;
    qint64 m_reported = 0;
    int m_redirects = 0;
    bool m_done = false;
    Outcome m_outcome;
    quint64 m_serial = 0;
};
