#include "services/hub_errors.h"
#include "services/list_answer_sink.h"
#include "support/gathering_reader.h"
#include "support/wait_for.h"

#include <QJsonDocument>
#include <QTest>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(ListLimits)

namespace {

// What a list answer gave: its answer and the entries its reader was left with, or the failure.
struct Read {
    QString failure; // empty: none
    QJsonObject answer;
    QJsonArray entries;
    bool ended = false;

    // A failed call's reader is never read from, so what it holds is nobody's.
    friend bool operator==(const Read& a, const Read& b) {
        return a.failure == b.failure && a.ended == b.ended &&
               (!a.failure.isEmpty() || (a.answer == b.answer && a.entries == b.entries));
    }
};

QString describe(const Read& read) {
    return QStringLiteral("failure \"%1\", answer %2, entries %3, ended %4")
        .arg(read.failure,
             QString::fromUtf8(QJsonDocument(read.answer).toJson(QJsonDocument::Compact)),
             QString::fromUtf8(QJsonDocument(read.entries).toJson(QJsonDocument::Compact)),
             read.ended ? QStringLiteral("yes") : QStringLiteral("no"));
}

template <typename Call> Read readBy(const std::shared_ptr<GatheringReader>& reader, Call call) {
    Read read;
    try {
        read.answer = call();
    } catch (const HubError& error) {
        read.failure = errorText(error);
    }
    read.entries = reader->entries();
    read.ended = reader->ended();
    return read;
}

const QString kKey = QStringLiteral("files");

// The answer read whole, as every answer was before lists were read as they come.
Read readWhole(int status, const QByteArray& body) {
    const auto reader = std::make_shared<GatheringReader>();
    return readBy(reader, [&] {
        return decodeListAnswer(status, body, QStringLiteral("Request failed"), {}, kKey, *reader);
    });
}

QCoro::Task<bool> settled(ListAnswerSink& sink) {
    co_await sink.settle();
    co_return true;
}

// The answer handed to a sink in `pieces`, finished as ApiService::getList finishes it.
Read readArriving(int status, const QList<QByteArray>& pieces, ListLimits limits = {}) {
    const auto reader = std::make_shared<GatheringReader>();
    ListAnswerSink sink(kKey, reader, limits);
    return readBy(reader, [&] {
        if (!sink.begin(status))
            throw FormatError(QStringLiteral("refused at its status"));
        for (const QByteArray& piece : pieces)
            if (!sink.take(piece))
                throw *sink.refusal();
        const QString fallback = QStringLiteral("Request failed");
        if (sink.close())
            return decodeListAnswer(status, sink.takeWhole(), fallback, {}, kKey, *reader);
        waitForTask(settled(sink));
        QJsonObject answer = decodeAnswer(status, sink.takeRest(), fallback);
        sink.end(answer);
        return answer;
    });
}

QList<QByteArray> byteByByte(const QByteArray& body) {
    QList<QByteArray> bytes;
    for (const char c : body)
        bytes.append(QByteArray(1, c));
    return bytes;
}

// A list of `count` entries that fill several slices, with `inside` after the entry `at`.
QByteArray longList(int count, int at = -1, const QByteArray& inside = {}) {
    QByteArray body = "{\"n\":1,\"files\":[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            body += ',';
        body += i % 3 ? QByteArray::number(i)
                      : "{\"id\":" + QByteArray::number(i) + ",\"filename\":\"a \\\"]\\\" b\"}";
        if (i == at)
            body += inside;
    }
    return body + "]}";
}

// A list of `count` entries that all weigh the same.
QByteArray uniformList(qsizetype count) {
    QByteArray body = "{\"files\":[";
    for (qsizetype i = 0; i < count; ++i)
        body += (i > 0 ? "," : "") + QByteArray("{\"id\":1,\"filename\":\"same.pdf\"}");
    return body + "]}";
}

} // namespace

class ListAnswerSinkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // However the body is cut as it arrives, in every place of a small one, byte by byte, or
    // at once, the answer and the entries in their order are those of the answer read whole,
    // and so are the failures of text that is not what it should be.
    void arrivingInPiecesReadsAsWhole_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("everyCut"); // also cut in two at every place
        const auto row = [](const char* name, const QByteArray& body, int status = 200) {
            QTest::newRow(name) << status << body << (body.size() < 400);
        };
        row("listing", "{\"files\":[{\"id\":1,\"filename\":\"a.pdf\"},{\"id\":2}],\"n\":2}");
        row("strings with brackets, quotes and escapes",
            "{\"a\\\"}\":\"[\\\\\",\"files\":[\"]\\\\\",\"\\\"],{\",\"\\u005d\",{\"a\":\"}\"},"
            "\"caf\xc3\xa9 \xf0\x9f\x98\x80\"],\"b\":\"]\\\"\"}");
        row("space everywhere", " {\n \"files\" :\t[ 1 ,\r\n\"a\" , null ] , \"n\" : 3 }\n");
        row("empty list", "{\"files\":[ ]}");
        row("no list", "{\"n\":[1,2]}");
        row("null list", "{\"files\":null}");
        row("key nested only", "{\"meta\":{\"files\":[9]},\"files\":[1,[2,{\"files\":[3]}]]}");
        row("key twice", "{\"files\":[1,2],\"n\":0,\"files\":[3]}");
        row("key twice, then no list", "{\"files\":[1,2],\"files\":{\"a\":1}}");
        row("key written with an escape", "{\"\\u0066iles\":[1],\"fil\\\"es\":[2]}");
        row("not an object", "[{\"files\":[1]}]");
        row("empty body", "");
        row("not json", "<html>files</html>");
        row("trailing comma", "{\"files\":[1,2,]}");
        row("entries without comma", "{\"files\":[1 2]}");
        row("unclosed list", "{\"files\":[1,{\"a\":[2]}");
        row("brackets that do not match", "{\"files\":[{\"a\":[1}]]}");
        row("a second value", "{\"files\":[1]} {}");
        row("not utf-8 in an entry", "{\"files\":[\"\xff\"]}");
        row("not utf-8 after the list", "{\"files\":[1],\"n\":\"\xc3\"}");
        row("error status", "{\"error\":\"Bad\",\"files\":[1]}", 400);
        row("error status, long list", longList(5000), 404);
        row("several slices", longList(5000));
        row("several slices, broken entry in the first", longList(5000, 10, ",{\"a\":1 \"b\":2}"));
        row("several slices, missing comma late", longList(5000, 4500, " 7"));
        row("several slices, not utf-8 late", longList(5000, 4500, ",\"\xe2\x82\""));
        row("several slices, broken late, not utf-8 in the rest",
            longList(5000, 4500, " 7").replace("\"n\":1", "\"n\":\"\xff\""));
        row("several slices, cut short", longList(5000).chopped(30));
    }
    void arrivingInPiecesReadsAsWhole() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, everyCut);
        const Read whole = readWhole(status, body);
        QList<QList<QByteArray>> ways = {{body}, byteByByte(body)};
        if (everyCut)
            for (qsizetype cut = 1; cut < body.size(); ++cut)
                ways.append({body.first(cut), body.sliced(cut)});
        for (const QList<QByteArray>& pieces : ways) {
            const Read arriving = readArriving(status, pieces);
            QVERIFY2(arriving == whole, qPrintable(QStringLiteral("in %1 pieces: %2; whole: %3")
                                                       .arg(pieces.size())
                                                       .arg(describe(arriving), describe(whole))));
        }
    }

    // Past a limit the body is refused as it arrives, in words that say which, and the list's
    // reading never ends; within the limits the same answer reads.
    void limitsRefuseAsTheBodyArrives_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<ListLimits>("limits");
        QTest::addColumn<QString>("failure"); // empty: read as whole
        const QByteArray body = "{\"n\":\"abcdef\",\"files\":[1,\"abcdefgh\",3]}";
        QTest::newRow("an entry too long")
            << body << ListLimits{.entryBytes = 9}
            << "The hub's answer is too large: an entry of its list passes 9 bytes.";
        QTest::newRow("an entry at the limit") << body << ListLimits{.entryBytes = 10} << "";
        QTest::newRow("too many entries")
            << body << ListLimits{.entries = 2}
            << "The hub's answer is too large: its list passes 2 entries.";
        QTest::newRow("entries at the limit") << body << ListLimits{.entries = 3} << "";
        QTest::newRow("too much beside the list")
            << body << ListLimits{.restBytes = 20}
            << "The hub's answer is too large: more than 20 bytes beside its list.";
        QTest::newRow("many entries, far too many")
            << longList(5000) << ListLimits{.entries = 4096}
            << "The hub's answer is too large: its list passes 4096 entries.";
    }
    void limitsRefuseAsTheBodyArrives() {
        QFETCH(QByteArray, body);
        QFETCH(ListLimits, limits);
        QFETCH(QString, failure);
        for (const QList<QByteArray>& pieces : {QList<QByteArray>{body}, byteByByte(body)}) {
            const Read arriving = readArriving(200, pieces, limits);
            if (failure.isEmpty()) {
                QVERIFY2(arriving == readWhole(200, body), qPrintable(describe(arriving)));
                continue;
            }
            QCOMPARE(arriving.failure, failure);
            QVERIFY(!arriving.ended);
        }
    }

    // The answer's announced size and what the list's first slice weighs tell the reader how many
    // entries to make room for, once; never more than the limit allows, and nothing when no size
    // was announced.
    void announcedSizeGivesTheReaderAGuess_data() {
        QTest::addColumn<qint64>("announced"); // -1: none
        QTest::addColumn<ListLimits>("limits");
        QTest::addColumn<qsizetype>("least");
        QTest::addColumn<qsizetype>("most"); // -1: no guess
        const qsizetype count = 3 * ListAnswerSink::kEntriesPerSlice;
        const qint64 size = uniformList(count).size();
        QTest::newRow("the body's size") << size << ListLimits{} << count << count + count / 100;
        QTest::newRow("a size past the limit") << (qint64(1) << 40) << ListLimits{.entries = 10'000}
                                               << qsizetype(10'000) << qsizetype(10'000);
        QTest::newRow("no size") << qint64(-1) << ListLimits{} << qsizetype(-1) << qsizetype(-1);
    }
    void announcedSizeGivesTheReaderAGuess() {
        QFETCH(qint64, announced);
        QFETCH(ListLimits, limits);
        QFETCH(qsizetype, least);
        QFETCH(qsizetype, most);
        const auto reader = std::make_shared<GatheringReader>();
        ListAnswerSink sink(kKey, reader, limits);
        QVERIFY(sink.begin(200));
        if (announced >= 0)
            sink.announce(announced);
        QVERIFY(sink.take(uniformList(3 * ListAnswerSink::kEntriesPerSlice)));
        QVERIFY(!sink.close());
        QVERIFY(waitForTask(settled(sink)));
        if (most < 0) {
            QVERIFY(reader->expected().empty());
            return;
        }
        QCOMPARE(reader->expected().size(), size_t(1));
        QVERIFY2(reader->expected().front() >= least && reader->expected().front() <= most,
                 qPrintable(QString::number(reader->expected().front())));
    }
};

QTEST_GUILESS_MAIN(ListAnswerSinkTest)
#include "list_answer_sink_test.moc"
