#include "services/list_answer_sink.h"

#include "services/platform/freed_memory.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace {

// Workers that parse slices at once, and slices that may wait for them: beyond that the body's
// arrival waits for a worker, so that a hub faster than the parse fills no memory.
constexpr int kMostWorkers = 4;
constexpr int kMostWaiting = 2 * kMostWorkers;
// A slice is cut at this size too, whatever its entries: a few entries of the largest size make
// no slice of gigabytes.
constexpr qsizetype kSliceBytes = qsizetype(4) << 20;
// Slices of a list from which what their parse freed is handed back at the end, and how long
// after the end.
constexpr qsizetype kGiveBackFrom = 8;
constexpr int kGiveBackAfterMs = 500;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Skips space from `at`; false when the text ends first.
bool skipSpace(QByteArrayView text, qsizetype& at) {
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at < text.size();
}

// A key that holds an escape, as JSON reads it; none when it is no JSON string.
std::optional<QString> unescapedKey(QByteArrayView quoted) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray('[' + quoted.toByteArray() + ']'), &error);
    if (error.error != QJsonParseError::NoError || !document.array().first().isString())
        return std::nullopt;
    return document.array().first().toString();
}

// A limit in bytes, in the unit it was set in.
QString sizeText(qint64 bytes) {
    constexpr qint64 mib = qint64(1) << 20;
    return bytes % mib == 0 ? QStringLiteral("%1 MiB").arg(bytes / mib)
                            : QStringLiteral("%1 bytes").arg(bytes);
}

// The documents of the slices lie freed between the records kept: without this, a long listing
// leaves its parse's memory to the process. On a thread of the shared pool, and once the listing
// is on screen: after a million files the system takes a tenth of a second to take it back, and
// meanwhile the window's thread waits for the allocator. Listings that end together hand back
// once.
void giveBackSoon() {
    static std::atomic<bool> pending{false};
    if (pending.exchange(true))
        return;
    const auto giveBack = [] {
        pending = false;
        QThreadPool::globalInstance()->start(&FreedMemory::giveBack);
    };
    if (QCoreApplication* application = QCoreApplication::instance())
        QTimer::singleShot(kGiveBackAfterMs, application, giveBack);
    else
        giveBack();
}

} // namespace

ListAnswerSink::ListAnswerSink(QString key, std::shared_ptr<ListReader> reader, ListLimits limits)
    : m_key(std::move(key))
    , m_utf8Key(m_key.toUtf8())
    , m_reader(std::move(reader))
    , m_limits(limits) {}

ListAnswerSink::~ListAnswerSink() {
    m_abandoned = true;
    m_workers.reset(); // joins them
    m_rest = QByteArray();
    m_slice = QByteArray();
    m_whole = QByteArray();
    if (m_dispatched >= kGiveBackFrom)
        giveBackSoon();
}

bool ListAnswerSink::begin(int status) {
    m_begun = true;
    // An error status is worded from its whole body, as any answer's.
    if (status >= 400)
        m_mode = Mode::Whole;
    return true;
}

bool ListAnswerSink::take(QByteArrayView bytes) {
    m_received += bytes.size();
    switch (m_mode) {
    case Mode::Whole:
        return keepWhole(bytes);
    case Mode::Drain:
        return drain(bytes);
    case Mode::Refused:
        return false;
    case Mode::Stream:
        break;
    }
    if (m_sliceFault) {
        enterDrain();
        return drain(bytes);
    }
    if (m_at >= At::ListFirst) {
        // The text of slices that left goes before more arrives.
        if (const qsizetype gone = std::exchange(m_sliceBase, 0); gone > 0) {
            m_slice.remove(0, gone);
            m_sliceAt -= gone;
            m_sliceEnd -= gone;
            m_entryBegin -= gone;
            m_value.stringStart -= gone;
        }
        m_slice.append(bytes);
    } else {
        m_rest.append(bytes);
    }
    while (m_mode == Mode::Stream && (m_at >= At::ListFirst ? scanEntries() : scanRest())) {
    }
    switch (m_mode) {
    case Mode::Whole:
        return keepWhole({});
    case Mode::Drain:
        return drain({});
    case Mode::Refused:
        return false;
    case Mode::Stream:
        break;
    }
    if (m_rest.size() > m_limits.restBytes)
        return refuse(FormatError(
            QStringLiteral("The hub's answer is too large: more than %1 beside its list.")
                .arg(sizeText(m_limits.restBytes))));
    return true;
}

QString ListAnswerSink::failure() const {
    return m_refusal ? m_refusal->text() : QString();
}

bool ListAnswerSink::refuse(FormatError error) {
    m_mode = Mode::Refused;
    m_refusal = std::move(error);
    m_rest = QByteArray();
    m_slice = QByteArray();
    m_whole = QByteArray();
    return false;
}

ListAnswerSink::Step ListAnswerSink::scanValue(QByteArrayView text, qsizetype& at,
                                               ValueScan& scan) {
    const char* data = text.data();
    const qsizetype size = text.size();
    if (!scan.started) {
        if (at >= size)
            return Step::More;
        scan.started = true;
        const char first = data[at];
        if (first == '"') {
            scan.inString = true;
            scan.stringStart = ++at;
        } else if (first == '{' || first == '[') {
            scan.depth = 1;
            ++at;
        } else if (first == ',' || first == ']' || first == '}' || first == ':') {
            return Step::Fault;
        } else {
            scan.scalar = true;
        }
    }
    for (;;) {
        if (scan.inString) {
            // Most of a listing's text is in its strings: on from quote to quote.
            for (;;) {
                const auto* quote =
                    static_cast<const char*>(std::memchr(data + at, '"', size_t(size - at)));
                if (!quote) {
                    at = size;
                    return Step::More;
                }
                const qsizetype end = quote - data;
                qsizetype escapes = 0;
                while (end - escapes > scan.stringStart && data[end - escapes - 1] == '\\')
                    ++escapes;
                at = end + 1;
                if (escapes % 2 == 0)
                    break;
            }
            scan.inString = false;
            if (scan.depth == 0)
                return Step::Done;
        }
        if (scan.scalar) {
            // A number, true, false or null, up to what ends a value; its text is the parser's.
            while (at < size && !isSpace(data[at]) && data[at] != ',' && data[at] != ']' &&
                   data[at] != '}' && data[at] != ':')
                ++at;
            return at < size ? Step::Done : Step::More;
        }
        for (;;) {
            if (at >= size)
                return Step::More;
            const char c = data[at++];
            if (c == '"') {
                scan.inString = true;
                scan.stringStart = at;
                break;
            }
            if (c == '{' || c == '[') {
                ++scan.depth;
            } else if (c == '}' || c == ']') {
                if (--scan.depth == 0)
                    return Step::Done;
            }
        }
    }
}

bool ListAnswerSink::scanRest() {
    qsizetype& at = m_restAt;
    const QByteArrayView text(m_rest);
    // Past the character that is next, on to `next`.
    const auto past = [&](At next) {
        ++at;
        m_at = next;
        return true;
    };
    switch (m_at) {
    case At::Lead:
        if (!skipSpace(text, at))
            return false;
        if (text[at] != '{')
            break;
        return past(At::FirstKey);
    case At::FirstKey:
    case At::Key:
        if (!skipSpace(text, at))
            return false;
        if (m_at == At::FirstKey && text[at] == '}')
            return past(At::Tail);
        if (text[at] != '"')
            break;
        m_keyBegin = at;
        m_value = {};
        m_at = At::KeyString;
        return true;
    case At::KeyString: {
        if (scanValue(text, at, m_value) == Step::More)
            return false;
        const QByteArrayView name = text.sliced(m_keyBegin + 1, at - m_keyBegin - 2);
        if (name.contains('\\')) {
            // It may spell the key.
            const std::optional<QString> unescaped =
                unescapedKey(text.sliced(m_keyBegin, at - m_keyBegin));
            if (!unescaped)
                break;
            m_isKey = *unescaped == m_key;
        } else {
            m_isKey = name == m_utf8Key;
        }
        m_at = At::Colon;
        return true;
    }
    case At::Colon:
        if (!skipSpace(text, at))
            return false;
        if (text[at] != ':')
            break;
        return past(At::Value);
    case At::Value:
        if (!skipSpace(text, at))
            return false;
        if (m_isKey)
            startList();
        if (m_isKey && text[at] == '[') {
            ++at;
            // The list's text goes to the slices, and the rest keeps "[".
            takeListText(m_rest.sliced(at));
            m_rest.truncate(at);
            m_at = At::ListFirst;
            return true;
        }
        m_value = {};
        m_at = At::OtherValue;
        return true;
    case At::OtherValue: {
        const Step step = scanValue(text, at, m_value);
        if (step == Step::More)
            return false;
        if (step == Step::Fault)
            break;
        m_at = At::AfterValue;
        return true;
    }
    case At::AfterValue:
        if (!skipSpace(text, at))
            return false;
        if (text[at] == '}')
            return past(At::Tail);
        if (text[at] != ',')
            break;
        return past(At::Key);
    case At::Tail:
        if (!skipSpace(text, at))
            return false;
        break;
    default:
        return false;
    }
    fault();
    return false;
}

bool ListAnswerSink::scanEntries() {
    qsizetype& at = m_sliceAt;
    const QByteArrayView text(m_slice);
    switch (m_at) {
    case At::ListFirst:
        if (!skipSpace(text, at))
            return false;
        if (text[at] == ']') {
            endList();
            return true;
        }
        m_at = At::EntryStart;
        return true;
    case At::EntryStart:
        if (!skipSpace(text, at))
            return false;
        m_entryBegin = at;
        m_value = {};
        m_at = At::Entry;
        return true;
    case At::Entry: {
        const Step step = scanValue(text, at, m_value);
        if (at - m_entryBegin > m_limits.entryBytes) {
            refuse(FormatError(
                QStringLiteral("The hub's answer is too large: an entry of its list passes %1.")
                    .arg(sizeText(m_limits.entryBytes))));
            return false;
        }
        if (step == Step::More)
            return false;
        if (step == Step::Fault)
            break;
        if (++m_entries > m_limits.entries) {
            refuse(FormatError(
                QStringLiteral("The hub's answer is too large: its list passes %1 entries.")
                    .arg(m_limits.entries)));
            return false;
        }
        ++m_sliceEntries;
        m_sliceEnd = at;
        m_at = At::AfterEntry;
        return true;
    }
    case At::AfterEntry:
        if (!skipSpace(text, at))
            return false;
        if (text[at] == ']') {
            endList();
            return true;
        }
        if (text[at] != ',')
            break;
        ++at;
        if (m_sliceEntries >= kEntriesPerSlice || m_sliceEnd - m_sliceBase >= kSliceBytes)
            cutSlice(at);
        m_at = At::EntryStart;
        return true;
    default:
        return false;
    }
    fault();
    return false;
}

void ListAnswerSink::startList() {
    // Of a key given twice the last value stands, as in any JSON object the client reads.
    waitIdle();
    m_reader->begin();
    m_entries = 0;
}

void ListAnswerSink::takeListText(QByteArray text) {
    m_slice = std::move(text);
    m_sliceBase = 0;
    m_sliceAt = 0;
    m_sliceEnd = 0;
    m_sliceEntries = 0;
}

void ListAnswerSink::cutSlice(qsizetype next) {
    dispatch(m_sliceEnd);
    m_sliceBase = next;
    m_sliceEntries = 0;
}

void ListAnswerSink::endList() {
    if (m_sliceEntries > 0)
        dispatch(m_sliceEnd);
    // The rest goes on from the list's "]".
    m_restAt = m_rest.size() + 1;
    m_rest.append(QByteArrayView(m_slice).sliced(m_sliceAt));
    takeListText({});
    m_at = At::AfterValue;
}

void ListAnswerSink::dispatch(qsizetype end) {
    QByteArray text;
    text.reserve(end - m_sliceBase + 2);
    text.append('[').append(QByteArrayView(m_slice).sliced(m_sliceBase, end - m_sliceBase));
    text.append(']');
    const qsizetype first = m_entries - m_sliceEntries;
    const qsizetype entries = m_sliceEntries;
    ++m_dispatched;
    // The list's first slice tells what an entry weighs, and the announced size how many of
    // that weight the answer can hold: the reader makes room for them once. No more than the
    // limit allows, whatever the hub announces.
    if (first == 0 && m_announced > 0 && end > m_sliceBase)
        m_reader->expect(qsizetype(
            std::min<double>(double(m_announced) * double(entries) / double(end - m_sliceBase),
                             double(m_limits.entries))));
    {
        QMutexLocker lock(&m_mutex);
        while (m_inFlight >= kMostWaiting)
            m_idle.wait(&m_mutex);
        ++m_inFlight;
    }
    if (!m_workers) {
        m_workers = std::make_unique<QThreadPool>();
        m_workers->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, kMostWorkers));
    }
    m_workers->start([this, text = std::move(text), first, entries]() mutable {
        readSlice(std::move(text), first, entries);
        const QMutexLocker lock(&m_mutex);
        if (--m_inFlight == 0 && m_awaiting) {
            m_awaiting = false;
            QMetaObject::invokeMethod(&m_notice, &ThreadNotice::done, Qt::QueuedConnection);
        }
        m_idle.wakeAll();
    });
}

void ListAnswerSink::readSlice(QByteArray text, qsizetype first, qsizetype entries) {
    if (m_abandoned)
        return;
    // Once the list is known to be broken, a slice is only looked at for the failure's words.
    if (!m_sliceFault) {
        if (m_reader->readText(first, entries, text))
            return;
        QJsonParseError error{};
        QJsonDocument document = QJsonDocument::fromJson(text, &error);
        QJsonArray read = document.array();
        document = QJsonDocument();
        // The text of a valid answer always cuts into whole entries.
        if (error.error == QJsonParseError::NoError && read.size() == entries) {
            text = QByteArray(); // gone before the reader's records come
            m_reader->read(first, std::move(read));
            return;
        }
        m_sliceFault = true;
    }
    if (!QByteArrayView(text).isValidUtf8())
        m_badUtf8 = true;
}

void ListAnswerSink::waitIdle() {
    QMutexLocker lock(&m_mutex);
    while (m_inFlight > 0)
        m_idle.wait(&m_mutex);
}

void ListAnswerSink::fault() {
    if (m_dispatched > 0) {
        enterDrain();
        return;
    }
    // All that arrived is still here.
    m_mode = Mode::Whole;
    m_whole = std::move(m_rest);
    m_whole.append(m_slice);
    m_rest = QByteArray();
    m_slice = QByteArray();
}

void ListAnswerSink::enterDrain() {
    if (m_mode != Mode::Stream)
        return;
    m_mode = Mode::Drain;
    feedUtf8(m_rest);
    if (m_at >= At::ListFirst)
        feedUtf8(QByteArrayView(m_slice).sliced(m_sliceBase));
    m_rest = QByteArray();
    m_slice = QByteArray();
}

bool ListAnswerSink::drain(QByteArrayView bytes) {
    feedUtf8(bytes);
    // As an answer read whole would say, and as soon as it is known.
    if (!m_utf8Valid || m_badUtf8)
        return refuse(malformedAnswer(false));
    if (m_received > HubTransport::kMaxAnswerBytes)
        return refuse(malformedAnswer(true));
    return true;
}

bool ListAnswerSink::keepWhole(QByteArrayView bytes) {
    if (m_received > HubTransport::kMaxAnswerBytes)
        return refuse(FormatError(QString::fromLatin1(HubTransport::kInvalidResponse)));
    m_whole.append(bytes);
    return true;
}

void ListAnswerSink::feedUtf8(QByteArrayView bytes) {
    if (!m_utf8Valid || bytes.isEmpty())
        return;
    QByteArray text = m_utf8Carry + bytes.toByteArray();
    // A sequence cut at the end waits for its bytes.
    qsizetype cut = text.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, text.size()); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if (byte < 0x80)
            break;
        if (byte >= 0xC0) {
            const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (length > back)
                cut = text.size() - back;
            break;
        }
    }
    m_utf8Valid = QByteArrayView(text).first(cut).isValidUtf8();
    m_utf8Carry = text.sliced(cut);
}

bool ListAnswerSink::close() {
    if (!m_begun) {
        m_mode = Mode::Whole;
        return true;
    }
    if (m_mode == Mode::Stream && m_at != At::Tail)
        fault(); // cut short
    return m_mode == Mode::Whole;
}

QCoro::Task<> ListAnswerSink::settle() {
    bool waiting = false;
    {
        const QMutexLocker lock(&m_mutex);
        waiting = m_inFlight > 0;
        m_awaiting = waiting;
    }
    // The last worker's notice comes through this thread's events, after this waits for it.
    if (waiting)
        co_await qCoro(&m_notice, &ThreadNotice::done);
    if (m_sliceFault)
        enterDrain();
    if (m_mode == Mode::Drain) {
        if (!m_utf8Carry.isEmpty())
            m_utf8Valid = false;
        throw malformedAnswer(m_utf8Valid && !m_badUtf8);
    }
}

void ListAnswerSink::end(const QJsonObject& answer) {
    if (answer.value(m_key).isArray())
        m_reader->end(m_entries);
}
