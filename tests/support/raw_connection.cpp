/*
 * Drives one HTTP connection with blocking socket calls, so no event loop has to run between the
 * steps. open() comes first, then send() as often as a request needs, and answer() collects the
 * reply until its announced length is there. The two free functions build the text of a form body
 * and of a request head.
 */
#include "support/raw_connection.h"

#include <QDeadlineTimer>

namespace {

constexpr int kTimeoutMs = 60'000;

} // namespace

bool RawConnection::open(const QUrl& baseUrl) {
    m_socket.connectToHost(baseUrl.host(), static_cast<quint16>(baseUrl.port()));
    return m_socket.waitForConnected(kTimeoutMs);
}

bool RawConnection::send(const QByteArray& bytes) {
    if (m_socket.write(bytes) != bytes.size())
        return false;
    // write() only queues the bytes; the waits push them out to the system before send() returns.
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(kTimeoutMs))
            return false;
    }
    return true;
}

RawAnswer RawConnection::answer() {
    QByteArray received;
    const QDeadlineTimer deadline(kTimeoutMs);
    qsizetype headEnd = -1;
    // -1 means that no Content-Length was seen. Reading then goes on until the connection closes
    // or the time is up, and mid() with -1 returns all that follows the head.
    qsizetype length = -1;
    while (!deadline.hasExpired()) {
        received += m_socket.readAll();
        if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray& line : received.left(headEnd).split('\n')) {
                // The header name with its colon is 15 characters long, so the value starts there.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (headEnd >= 0 && length >= 0 && received.size() >= headEnd + 4 + length)
            break;
        if (!m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
            m_socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    if (headEnd < 0 || !received.startsWith("HTTP/1.1 "))
        return {};
    // The status starts after the 9 characters of "HTTP/1.1 ". Bytes beyond this answer are
    // dropped with the local buffer, so answers are to be read one at a time.
    return RawAnswer{received.mid(9, 3).toInt(), received.mid(headEnd + 4, length)};
}

void RawConnection::close() {
    m_socket.abort();
}

QByteArray multipartBody(const QByteArray& boundary, const QList<FormPart>& parts) {
    QByteArray body;
    for (const FormPart& part : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.field +
                "\"; filename=\"" + part.filename +
                "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + part.content + "\r\n";
    }
    // The final boundary has two more dashes, which end the form.
    return body + "--" + boundary + "--\r\n";
}

QByteArray postHead(const QByteArray& path, const QByteArray& token, const QByteArray& headers) {
    // The last CR LF makes the empty line that ends the head, also when `headers` is empty.
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
           "\r\n" + headers + "\r\n";
}
