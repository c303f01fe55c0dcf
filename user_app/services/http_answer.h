#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <utility>

// Reads one HTTP/1.1 answer as its bytes arrive: the status line, the header lines, and a body
// framed by Content-Length, by chunks, or by the end of the connection. Interim answers (1xx)
// are skipped. Nothing the hub sends can make it hold more than the head limit plus `maxBody`.
class HttpAnswer {
public:
    enum class State { Head, Body, Done, Failed };

    // The most that the status line and header lines together may weigh.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

    explicit HttpAnswer(qint64 maxBody)
        : m_maxBody(maxBody) {}

    // Takes the next bytes of the connection; bytes after a finished answer are ignored.
    void feed(QByteArrayView data);
    // The connection ended: an answer framed by it is done, any other unfinished one failed.
    void endOfStream();

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isDone() const { return m_state == State::Done; }
    [[nodiscard]] bool hasFailed() const { return m_state == State::Failed; }
    // Failed because the body passed `maxBody`, as announced or as it arrived.
    [[nodiscard]] bool isTooLarge() const { return m_tooLarge; }
    // Failed because the connection ended before the answer did.
    [[nodiscard]] bool wasCutOff() const { return m_cutOff; }
    // Why it failed, in words, for a failure that is neither of the two above.
    [[nodiscard]] const QString& failure() const { return m_failure; }

    [[nodiscard]] int status() const { return m_status; }
    // The status line's reason phrase, as sent; empty when it has none.
    [[nodiscard]] const QByteArray& reason() const { return m_reason; }
    // The value of the first header line named `name` (any case), trimmed; empty if none.
    [[nodiscard]] QByteArray header(QByteArrayView name) const;
    [[nodiscard]] const QByteArray& body() const { return m_body; }
    // The body's size as the head announces it, when its Content-Length frames it; none for a
    // body framed by chunks or by the end of the connection.
    [[nodiscard]] std::optional<qint64> announcedLength() const { return m_announcedLength; }
    // The body bytes read so far, which it then no longer holds: a body taken as it arrives
    // weighs against `maxBody` only as much as is held at once.
    [[nodiscard]] QByteArray takeBody() { return std::exchange(m_body, {}); }
    // Whether the connection may carry another request: the answer is done, framed by its
    // length or chunks, nothing followed it, and it did not ask to close.
    [[nodiscard]] bool keepsConnection() const;

private:
    enum class Framing { Length, Chunked, UntilClose };

    void readHead();
    bool parseHead(const QByteArray& head);
    void readBody();
    bool readChunks();
    // Moves up to m_remaining received bytes into the body: how many, or -1 when too large.
    qsizetype takeRemaining();
    bool appendBody(QByteArrayView bytes);
    void failTooLarge();
    void fail(QString why);

    qint64 m_maxBody;
    State m_state = State::Head;
    QByteArray m_pending; // received and not yet taken
    QByteArray m_head;    // the header lines of the final answer
    QByteArray m_body;
    int m_status = 0;
    QByteArray m_reason;
    bool m_http11 = true;
    Framing m_framing = Framing::UntilClose;
    qint64 m_remaining = 0; // Length: body bytes still to come; Chunked: of this chunk
    std::optional<qint64> m_announcedLength;
    bool m_inTrailer = false;    // Chunked: the last chunk came, trailer lines follow
    bool m_chunkDataEnd = false; // Chunked: the line end after a chunk's data comes next
    bool m_tooLarge = false;
    bool m_cutOff = false;
    QString m_failure;
};
