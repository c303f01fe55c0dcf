/*
 * Parses one HTTP answer from bytes that may arrive in pieces of any size. feed collects them in
 * m_pending; readHead cuts each complete head off it, and parseHead checks that head and picks the
 * framing. readBody then moves bytes into m_body until the framing says that the answer has ended.
 * m_state goes from Head through Body to Done, or to Failed from either, and both ends are final.
 */
#include "services/http_answer.h"

#include <QByteArrayList>
#include <algorithm>

namespace {

// A chunk-size line longer than this is not one.
constexpr qsizetype kMaxChunkLine = 1024;
const QString notFramed = QStringLiteral("The answer's chunks are not framed.");

// Every byte of `text` a digit of `base` (10 or 16), and at least one.
bool allDigits(QByteArrayView text, int base) {
    // The test for empty is needed because all_of holds for no characters. A sign fails too, so
    // "+5" is refused here although toLongLong would take it.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [base](char c) {
        return (c >= '0' && c <= '9') ||
               (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    });
}

// The line that ends at the next LF from `from`, without its CR; `next` is -1 when no line end
// has arrived yet.
struct Line {
    // Points into the array given to lineAt, so it must not be used once that array changes;
    // readChunks copies it before it shortens m_pending.
    QByteArrayView text;
    qsizetype next = -1; // where the following line starts
};

// Whether more than `limit` bytes of `pending` come before the end of `line` (before any line end,
// while none has arrived): the same answer whichever piece the line end arrives in.
bool lineTooLong(const Line& line, qsizetype pending, qsizetype limit) {
    // next - 1 is the index of the LF, so a CR before it counts: with a limit of 1024, an LF at
    // index 1024 passes and one at 1025 does not.
    return (line.next < 0 ? pending : line.next - 1) > limit;
}

Line lineAt(const QByteArray& bytes, qsizetype from) {
    const qsizetype lf = bytes.indexOf('\n', from);
    if (lf < 0)
        return {};
    QByteArrayView text(bytes.constData() + from, lf - from);
    if (text.endsWith('\r'))
        text.chop(1);
    return {text, lf + 1};
}

} // namespace

void HttpAnswer::feed(QByteArrayView data) {
    if (m_state == State::Done || m_state == State::Failed)
        return;
    m_pending.append(data);
    if (m_state == State::Head)
        readHead();
    // Not an else: readHead may just have moved on to Body with the first body bytes already in
    // m_pending.
    if (m_state == State::Body)
        readBody();
}

void HttpAnswer::endOfStream() {
    if (m_state == State::Body && m_framing == Framing::UntilClose) {
        m_state = State::Done;
        return;
    }
    if (m_state == State::Head || m_state == State::Body) {
        m_cutOff = true;
        fail(QStringLiteral("The connection closed before the answer ended."));
    }
}

QByteArray HttpAnswer::header(QByteArrayView name) const {
    for (Line line = lineAt(m_head, 0); line.next >= 0; line = lineAt(m_head, line.next)) {
        const qsizetype colon = line.text.indexOf(':');
        if (colon > 0 && line.text.first(colon).compare(name, Qt::CaseInsensitive) == 0)
            return line.text.sliced(colon + 1).trimmed().toByteArray();
    }
    return {};
}

bool HttpAnswer::keepsConnection() const {
    // Bytes left in m_pending came after the end of the answer, so the next answer could not be
    // told from them.
    if (!isDone() || m_framing == Framing::UntilClose || !m_pending.isEmpty())
        return false;
    // The header is a comma-separated list: "Upgrade, Close" becomes "upgrade" and " close", and
    // the trim below lets the second match.
    const QByteArrayList options = header("Connection").toLower().split(',');
    const auto says = [&options](QByteArrayView option) {
        return std::any_of(options.begin(), options.end(),
                           [option](const QByteArray& given) { return given.trimmed() == option; });
    };
    return m_http11 ? !says("close") : says("keep-alive");
}

void HttpAnswer::readHead() {
    // Interim answers come first, each a head of its own.
    while (m_state == State::Head) {
        qsizetype from = 0;
        Line line = lineAt(m_pending, from);
        // Stops at the blank line with `from` at its start. For "HTTP/1.1 200 OK", "A: b" and a
        // blank line, each ending in CR LF, `from` is 23 and line.next is 25: the head is 23 bytes
        // and 25 leave m_pending.
        for (; line.next >= 0 && !line.text.isEmpty(); line = lineAt(m_pending, line.next))
            from = line.next;
        // Tested before the wait for more, so a head that never ends fails instead of growing
        // m_pending with each feed.
        if (lineTooLong(line, m_pending.size(), kMaxHeadBytes)) {
            fail(QStringLiteral("The answer's header lines are too long."));
            return;
        }
        if (line.next < 0)
            return;
        const QByteArray head = m_pending.first(from);
        m_pending.remove(0, line.next);
        if (!parseHead(head))
            return;
    }
}

bool HttpAnswer::parseHead(const QByteArray& head) {
    // Every line of `head` ends in LF: the status line, then the header lines.
    const Line statusLine = lineAt(head, 0);
    const QByteArrayView status = statusLine.text;
    // HTTP/1.x, a space, three digits (100 to 599), then a space and a reason or nothing.
    if (status.size() < 12 || !status.startsWith("HTTP/1.") || status[8] != ' ' ||
        !allDigits(status.sliced(9, 3), 10) || (status.size() > 12 && status[12] != ' ')) {
        fail(QStringLiteral("The answer does not start with an HTTP status line."));
        return false;
    }
    const int code = status.sliced(9, 3).toInt();
    if (code < 100 || code > 599) {
        fail(QStringLiteral("The answer's status is not one of HTTP's."));
        return false;
    }
    const QByteArray lines = head.sliced(statusLine.next);
    for (Line line = lineAt(lines, 0); line.next >= 0; line = lineAt(lines, line.next)) {
        // A line that continues the one before is refused. Every line kept has its colon at index
        // 1 or later, so the Content-Length loop below can take first(colon) without a test for
        // -1.
        if (line.text.startsWith(' ') || line.text.startsWith('\t') || line.text.indexOf(':') < 1) {
            fail(QStringLiteral("The answer has a header line that is not one."));
            return false;
        }
    }
    // Nothing is stored and m_state stays Head, so readHead goes on to the next head. 101 counts
    // as a final answer.
    if (code >= 100 && code < 200 && code != 101)
        return true; // an interim answer: the real one follows
    m_status = code;
    m_reason = status.size() > 13 ? status.sliced(13).toByteArray() : QByteArray();
    m_http11 = status[7] != '0';
    // Stored before the framing is chosen, because header() searches m_head.
    m_head = lines;

    const QByteArray coding = header("Transfer-Encoding").toLower();
    QByteArray length;
    for (Line line = lineAt(m_head, 0); line.next >= 0; line = lineAt(m_head, line.next)) {
        const qsizetype colon = line.text.indexOf(':');
        if (line.text.first(colon).compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray value = line.text.sliced(colon + 1).trimmed().toByteArray();
        // Eighteen digits always fit in a qint64. A repeated header passes only with the same
        // text: "5" twice is accepted, "5" and "05" are not.
        if (!allDigits(value, 10) || value.size() > 18 || (!length.isEmpty() && value != length)) {
            fail(QStringLiteral("The answer's Content-Length is not one number."));
            return false;
        }
        length = value;
    }
    m_state = State::Body;
    if (code == 204 || code == 304) {
        // These answers have no body. m_framing starts as UntilClose, which keepsConnection turns
        // down, so it is set here to let the connection be used again.
        m_framing = Framing::Length;
        m_state = State::Done;
    } else if (!coding.isEmpty()) {
        // The last coding decides: chunked frames the body, anything else runs to the close.
        const QByteArray last = coding.split(',').last().trimmed();
        // So "gzip, chunked" is read as chunks, and "chunked, gzip" runs to the close.
        m_framing = last == "chunked" ? Framing::Chunked : Framing::UntilClose;
    } else if (!length.isEmpty()) {
        m_framing = Framing::Length;
        m_remaining = length.toLongLong();
        m_announcedLength = m_remaining;
        if (m_remaining > m_maxBody) {
            failTooLarge();
        } else if (m_remaining == 0) {
            m_state = State::Done;
        }
    }
    return m_state == State::Body || m_state == State::Done;
}

void HttpAnswer::readBody() {
    switch (m_framing) {
    case Framing::UntilClose:
        if (appendBody(m_pending))
            m_pending.clear();
        return;
    case Framing::Length:
        if (takeRemaining() >= 0 && m_remaining == 0)
            m_state = State::Done;
        return;
    case Framing::Chunked:
        while (m_state == State::Body && readChunks()) {
        }
        return;
    }
}

// One step of a chunked body; false when it needs more bytes (or failed).
bool HttpAnswer::readChunks() {
    // The order of these tests is the order of a chunk's parts. For "5", "hello", "0" and a blank
    // line, the size sets m_remaining to 5, the data sets m_chunkDataEnd, the line end clears it,
    // "0" sets m_inTrailer and the blank line gives Done.
    if (m_remaining > 0) {
        if (takeRemaining() <= 0)
            return false;
        m_chunkDataEnd = m_remaining == 0;
        return true;
    }
    const Line line = lineAt(m_pending, 0);
    if (lineTooLong(line, m_pending.size(), m_inTrailer ? kMaxHeadBytes : kMaxChunkLine)) {
        fail(notFramed);
        return false;
    }
    if (line.next < 0)
        return false;
    const QByteArray text = line.text.toByteArray();
    m_pending.remove(0, line.next);
    if (m_chunkDataEnd) {
        m_chunkDataEnd = false;
        if (!text.isEmpty())
            fail(notFramed);
        return text.isEmpty();
    }
    if (m_inTrailer) {
        if (text.isEmpty())
            m_state = State::Done;
        return m_state == State::Body;
    }
    const qsizetype extensions = text.indexOf(';');
    // For "1a;x=y" this leaves "1a", a chunk of 26 bytes.
    const QByteArray size = (extensions < 0 ? text : text.first(extensions)).trimmed();
    // Fifteen hex digits are at most 60 bits, so the conversion cannot overflow.
    if (!allDigits(size, 16) || size.size() > 15) {
        fail(notFramed);
        return false;
    }
    m_remaining = size.toLongLong(nullptr, 16);
    if (m_body.size() + m_remaining > m_maxBody) {
        failTooLarge();
        return false;
    }
    m_inTrailer = m_remaining == 0;
    return true;
}

qsizetype HttpAnswer::takeRemaining() {
    // With 10 bytes to come and 4 pending, this takes 4 and leaves 6.
    const auto taken = qsizetype(std::min<qint64>(m_remaining, m_pending.size()));
    if (!appendBody(QByteArrayView(m_pending).first(taken)))
        return -1;
    m_pending.remove(0, taken);
    m_remaining -= taken;
    return taken;
}

bool HttpAnswer::appendBody(QByteArrayView bytes) {
    if (m_body.size() + bytes.size() > m_maxBody) {
        failTooLarge();
        return false;
    }
    m_body.append(bytes);
    return true;
}

void HttpAnswer::failTooLarge() {
    m_tooLarge = true;
    fail(QStringLiteral("The answer is too large."));
}

void HttpAnswer::fail(QString why) {
    m_state = State::Failed;
    m_failure = std::move(why);
    // Views into m_pending end here, so callers return without using theirs again.
    m_pending.clear();
}
