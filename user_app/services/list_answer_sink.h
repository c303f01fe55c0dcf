#pragma once

#include "services/hub_errors.h"
#include "services/hub_exchange.h"
#include "services/hub_transport.h"
#include "services/thread_notice.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// How much of a list answer is taken in: its list has no bound of the whole answer's, but the
// text beside the list, each entry and the number of entries have bounds of their own.
struct ListLimits {
    // What the answer holds outside its list: as much as an answer read whole may weigh.
    qint64 restBytes = HubTransport::kMaxAnswerBytes;
    // One entry: a file record is a few hundred bytes, so an entry a thousand times as long is
    // no record but a hub gone wrong.
    qint64 entryBytes = qint64(1) << 20;
    // Entries of one list: four times a listing of a million files, about a gigabyte of text and
    // as much of records, as far as a desktop's memory takes a list of files without swapping.
    qint64 entries = 4'000'000;
};

// Takes the body of a list answer (ApiService::getList) as it arrives. The text is followed
// (strings and their escapes, the nesting of objects and lists) as far as it tells where the
// list under `key` of the answer's top-level object lies; the list's entries are cut into slices
// of whole entries as they complete, and each slice is parsed on a worker (a few at once) into
// `reader` while the rest of the body still arrives. What is held: the text outside the list
// (the rest, with the list emptied), the slice being filled, and the slices waiting for a worker,
// each freed once read. The result is that of decodeListAnswer for the whole body: text that the
// scan cannot follow before any entry left is read whole after all, and a list found broken
// later fails with the words that decodeAnswer has for it. Past a limit the answer is refused
// as it arrives (refusal()).
class ListAnswerSink final : public HubExchange::BodySink {
public:
    // Entries of a slice at most: a document of a few hundred kilobytes.
    static constexpr qsizetype kEntriesPerSlice = 2048;

    ListAnswerSink(QString key, std::shared_ptr<ListReader> reader, ListLimits limits = {});
    ~ListAnswerSink() override;
    ListAnswerSink(const ListAnswerSink&) = delete;
    ListAnswerSink& operator=(const ListAnswerSink&) = delete;

    bool begin(int status) override;
    void announce(qint64 bytes) override { m_announced = bytes; }
    bool take(QByteArrayView bytes) override;
    [[nodiscard]] QString failure() const override;

    // Why the body was refused as it arrived (a limit, or a list found broken); none while it
    // was not.
    [[nodiscard]] const std::optional<FormatError>& refusal() const { return m_refusal; }

    // Once the whole body has arrived: true when it is to be read whole after all
    // (decodeListAnswer of takeWhole()): an error status, or text that is no JSON object from
    // its start, found before any entry left for a worker.
    [[nodiscard]] bool close();
    [[nodiscard]] QByteArray takeWhole() { return std::move(m_whole); }
    // Completes once every slice has been read; throws the FormatError of a list that turned out
    // not to be JSON.
    [[nodiscard]] QCoro::Task<> settle();
    // The text outside the list, to be decoded as the answer.
    [[nodiscard]] QByteArray takeRest() { return std::move(m_rest); }
    // Ends the reading of the list when `answer`, the decoded rest, holds one under the key.
    void end(const QJsonObject& answer);

private:
    enum class Mode { Stream, Whole, Drain, Refused };
    // Where the scan of the text outside the list stands, and of the entries inside it.
    enum class At {
        Lead,
        FirstKey,
        Key,
        KeyString,
        Colon,
        Value,
        OtherValue,
        AfterValue,
        Tail,
        ListFirst,
        EntryStart,
        Entry,
        AfterEntry
    };
    // The state of a value being skipped, kept between the pieces of the body.
    struct ValueScan {
        int depth = 0;
        bool started = false;
        bool inString = false;
        bool scalar = false;
        qsizetype stringStart = 0; // just past its opening quote
    };
    enum class Step { More, Done, Fault };
    [[nodiscard]] static Step scanValue(QByteArrayView text, qsizetype& at, ValueScan& scan);

    // Scans what has arrived; false once it can go no further.
    bool scanRest();
    bool scanEntries();
    // The key's value starts: what a list before it gave is dropped.
    void startList();
    // `text`, the list's from where its entries begin, as the slice being filled, none cut yet.
    void takeListText(QByteArray text);
    void cutSlice(qsizetype next);
    void endList();
    void dispatch(qsizetype end);
    void readSlice(QByteArray text, qsizetype first, qsizetype entries);
    void waitIdle();
    // Text that the scan cannot follow: read whole when nothing has left yet, else only checked
    // for the words of the failure.
    void fault();
    void enterDrain();
    bool drain(QByteArrayView bytes);
    bool keepWhole(QByteArrayView bytes);
    bool refuse(FormatError error);
    void feedUtf8(QByteArrayView bytes);

    QString m_key;
    QByteArray m_utf8Key;
    std::shared_ptr<ListReader> m_reader;
    ListLimits m_limits;

    Mode m_mode = Mode::Stream;
    bool m_begun = false;
    At m_at = At::Lead;
    ValueScan m_value;
    bool m_isKey = false;
    qint64 m_received = 0;

    QByteArray m_rest;
    qsizetype m_restAt = 0;
    qsizetype m_keyBegin = 0;
    QByteArray m_slice;         // the list's text, from the slice being filled on
    qsizetype m_sliceBase = 0;  // where that slice begins; before it, slices that left
    qsizetype m_sliceAt = 0;    // how far it was scanned
    qsizetype m_sliceEnd = 0;   // the end of its last whole entry
    qsizetype m_entryBegin = 0; // where the entry being scanned begins
    qsizetype m_sliceEntries = 0;
    qsizetype m_entries = 0;    // of the list so far
    qsizetype m_dispatched = 0; // slices that left for a worker
    qint64 m_announced = -1;    // the body's announced size; -1: none
    QByteArray m_whole;

    // The UTF-8 check of what a drain reads: an unfinished sequence, and whether all was UTF-8.
    QByteArray m_utf8Carry;
    bool m_utf8Valid = true;
    std::optional<FormatError> m_refusal;

    QMutex m_mutex;
    QWaitCondition m_idle;
    int m_inFlight = 0;      // slices given to workers, not yet read
    bool m_awaiting = false; // settle() waits for the last of them
    std::atomic<bool> m_sliceFault = false;
    std::atomic<bool> m_badUtf8 = false;
    std::atomic<bool> m_abandoned = false;
    ThreadNotice m_notice;
    std::unique_ptr<QThreadPool> m_workers; // made at the first slice; joined first
};
