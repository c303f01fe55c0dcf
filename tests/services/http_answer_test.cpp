/*
 * Checks how HttpAnswer turns the raw bytes of an HTTP response into a status, a reason, headers
 * and a body, and how it settles on done, too large, cut off or failed. Each test builds a reader
 * with a body limit of 64 bytes, feeds it literal wire text and then asks for its state. No socket
 * takes part, so a test that needs the connection to end calls endOfStream() itself. The other
 * tests cover the announced length, whether the connection can serve another call, and header
 * lookup.
 */
#include "services/http_answer.h"

#include <QTest>

// The reader of an upload's answer, fed each answer whole and a byte at a time: the two must
// agree, whatever the framing.
class HttpAnswerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsWhatTheHubSends_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closed"); // the connection ends after the bytes
        QTest::addColumn<QString>("end"); // done, too large, cut off, or failed
        // It stays 0 until the head is complete. The failed rows carry -1, which is never
        // compared.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("body");

        // These are 12 bytes, and the lengths and chunk sizes in the rows below count on that: a
        // change here means changing them too.
        const QByteArray json = R"({"files":[]})";
        QTest::newRow("length") << "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n" + json << false
                                << "done" << 200 << QByteArray("OK") << json;
        // The length of 2 ends the body at "{}". The four bytes after it must neither join the
        // body nor undo the done state.
        QTest::newRow("bare LF, no reason, bytes after the answer")
            << QByteArray("HTTP/1.0 201\nContent-Length: 2\n\n{}junk") << false << "done" << 201
            << QByteArray() << QByteArray("{}");
        // Answers 100 and 102 have only a head, and the reader starts afresh after each. The
        // status and reason kept are those of the 413. Its length header is in lower case and
        // still has to count.
        QTest::newRow("interim answers first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
                          "HTTP/1.1 413 Too Large\r\ncontent-length: 2\r\n\r\n{}")
            << false << "done" << 413 << QByteArray("Too Large") << QByteArray("{}");
        // Chunks of 5 and 7 bytes join into the 12 of json. The extension after the semicolon and
        // the trailer line are read past, and "Chunked" counts in any case and as the last of
        // several codings.
        QTest::newRow("chunks with extensions and a trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n"
                          "5;x=y\r\n{\"fil\r\n7\r\nes\":[]}\r\n0\r\nExpires: never\r\n\r\n")
            << false << "done" << 200 << QByteArray("OK") << json;
        // With neither a length nor chunks, only the end of the connection completes the body, so
        // the same end that cuts other answers off means done here.
        QTest::newRow("until the close") << "HTTP/1.1 200 OK\r\n\r\n" + json << true << "done"
                                         << 200 << QByteArray("OK") << json;
        QTest::newRow("reason of words, as sent")
            << QByteArray("HTTP/1.0 502 Bad  Gateway \r\nContent-Length: 2\r\n\r\n{}") << false
            << "done" << 502 << QByteArray("Bad  Gateway ") << QByteArray("{}");
        // A 204 never has a body, so the answer is done at the blank line. A reader that trusted
        // the length would wait for nine bytes that do not come.
        QTest::newRow("no body") << QByteArray(
                                        "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n")
                                 << false << "done" << 204 << QByteArray("No Content")
                                 << QByteArray();
        // No body byte is sent: 65 is over the limit of 64, so the head alone is enough to refuse,
        // with status and reason already readable.
        QTest::newRow("announced too large")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n") << false << "too large"
            << 200 << QByteArray("OK") << QByteArray();
        // Hex 40 is 64, so the first chunk fills the limit exactly and is still accepted. The next
        // size line announces one byte more, and the refusal comes before that byte does.
        QTest::newRow("chunks too large")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + QByteArray(64, 'x') +
                   "\r\n1\r\n"
            << false << "too large" << 200 << QByteArray("OK") << QByteArray();
        QTest::newRow("too large until the close")
            << "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(65, 'x') << false << "too large" << 200
            << QByteArray("OK") << QByteArray();
        QTest::newRow("length over the body")
            << "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n" + json << true << "cut off" << 200
            << QByteArray("OK") << QByteArray();
        // The status line arrived whole, yet status and reason are still unset, because they are
        // given out only once the blank line has ended the head.
        QTest::newRow("closed in the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << true
                                            << "cut off" << 0 << QByteArray() << QByteArray();
        QTest::newRow("closed in a chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc") << true
            << "cut off" << 200 << QByteArray("OK") << QByteArray();
        // None of these rows closes the connection, so the reader has to fail from the bytes
        // alone. The last two never end their line: 70,000 bytes of header and 2,000 digits of
        // chunk size must run into a bound instead of being gathered for ever.
        for (const auto& [name, wire] :
             {std::pair{"not HTTP", QByteArray("<html>hello</html>\r\n\r\n")},
              std::pair{"status of two digits", QByteArray("HTTP/1.1 20 OK\r\n\r\n")},
              std::pair{"status under 100", QByteArray("HTTP/1.1 002 OK\r\n\r\n")},
              std::pair{"HTTP/2 status line", QByteArray("HTTP/2 200\r\n\r\n")},
              std::pair{"folded header", QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n c\r\n\r\n")},
              std::pair{"line without a colon", QByteArray("HTTP/1.1 200 OK\r\nAb\r\n\r\n")},
              std::pair{"signed length",
                        QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\n")},
              std::pair{
                  "two lengths",
                  QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n")},
              std::pair{"chunk size not hex",
                        QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n")},
              std::pair{"chunk without its line end",
                        QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "1\r\nxy\r\n0\r\n\r\n")},
              std::pair{"endless head", "HTTP/1.1 200 OK\r\nA: " + QByteArray(70'000, 'a')},
              std::pair{"endless chunk size",
                        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                            QByteArray(2000, '0')}})
            QTest::newRow(name) << wire << false << "failed" << -1 << QByteArray() << QByteArray();
    }

    void readsWhatTheHubSends() {
        QFETCH(QByteArray, wire);
        QFETCH(bool, closed);
        QFETCH(QString, end);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, body);
        // The rows for answers that are too large are built around this number, with 65 bytes as
        // the first size refused.
        constexpr qint64 maxBody = 64;
        HttpAnswer whole(maxBody);
        whole.feed(wire);
        HttpAnswer trickled(maxBody);
        // Each view points at the loop's own variable, which is gone after the pass, so feed()
        // must have used or copied the byte by the time it returns. Bytes also keep coming after
        // an answer is done or has failed, and must not change that outcome.
        for (const char byte : wire)
            trickled.feed(QByteArrayView(&byte, 1));
        for (HttpAnswer* answer : {&whole, &trickled}) {
            if (closed)
                answer->endOfStream();
            // The first state that holds names the outcome. No row expects "waiting", so a reader
            // stuck halfway shows up as a mismatch.
            const QString reached = answer->isDone()       ? QStringLiteral("done")
                                    : answer->isTooLarge() ? QStringLiteral("too large")
                                    : answer->wasCutOff()  ? QStringLiteral("cut off")
                                    : answer->hasFailed()  ? QStringLiteral("failed")
                                                           : QStringLiteral("waiting");
            QCOMPARE(reached, end);
            if (end == QLatin1String("failed")) {
                // The wording is left open, but a failure must say something. Status and reason
                // mean nothing after it, so the rest is skipped.
                QVERIFY(!answer->failure().isEmpty());
                continue;
            }
            QCOMPARE(answer->status(), status);
            QCOMPARE(answer->reason(), reason);
            // A body that was refused or cut off is not compared, so its column stays empty in
            // those rows.
            if (end == QLatin1String("done"))
                QCOMPARE(answer->body(), body);
        }
    }

    // The body's size is announced only where its Content-Length frames it.
    void announcedLength_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("announced"); // -1: none
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n")
                                << qint64(12);
        // Transfer-Encoding overrides Content-Length, so the 12 here says nothing about the body.
        QTest::newRow("chunks beside a length")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                          "Content-Length: 12\r\n\r\n")
            << qint64(-1);
        QTest::newRow("until the close") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << qint64(-1);
        QTest::newRow("no body beside a length")
            << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n") << qint64(-1);
    }
    void announcedLength() {
        QFETCH(QByteArray, head);
        QFETCH(qint64, announced);
        HttpAnswer answer(64);
        // Only the head is fed, so the length has to be known before the first byte of the body.
        answer.feed(head);
        QCOMPARE(answer.announcedLength().value_or(-1), announced);
    }

    // Only an answer whose end is known without the connection's may leave it for another call.
    void connectionIsKeptOnlyWhenItCanBe_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("kept");
        QTest::newRow("1.1 with a length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}") << true;
        QTest::newRow("1.1 in chunks")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
            << true;
        // "close" wins although "Keep-Alive" stands before it in the same header.
        QTest::newRow("asked to close") << QByteArray("HTTP/1.1 200 OK\r\nConnection: Keep-Alive, "
                                                      "close\r\nContent-Length: 2\r\n\r\n{}")
                                        << false;
        // HTTP/1.0 closes by default and 1.1 keeps by default, so this version needs the explicit
        // keep-alive of the next row.
        QTest::newRow("1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}")
                             << false;
        QTest::newRow("1.0 asked to keep")
            << QByteArray(
                   "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\n{}")
            << true;
        // Leftover bytes would be taken for the start of the next call's answer, so the connection
        // cannot be used again.
        QTest::newRow("bytes after the answer")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}HTTP/1.1") << false;
        // Two of three body bytes have arrived, and the third would still be in the way of another
        // call.
        QTest::newRow("not done") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n{}")
                                  << false;
    }
    void connectionIsKeptOnlyWhenItCanBe() {
        QFETCH(QByteArray, wire);
        QFETCH(bool, kept);
        HttpAnswer answer(64);
        answer.feed(wire);
        QCOMPARE(answer.keepsConnection(), kept);
        // This case needs endOfStream() to be done at all, which the rows have no column for, so
        // it runs beside each of them.
        HttpAnswer untilClose(64);
        untilClose.feed("HTTP/1.1 200 OK\r\n\r\n{}");
        untilClose.endOfStream();
        QVERIFY(untilClose.isDone() && !untilClose.keepsConnection());
    }

    // The name is sent as "location" and asked for as "Location". The spaces around the value are
    // dropped, and a header that was not sent reads as empty.
    void headersAreFoundInAnyCase() {
        HttpAnswer answer(64);
        answer.feed(
            "HTTP/1.1 302 Found\r\nlocation:  /api/x \r\nX: 1\r\nContent-Length: 0\r\n\r\n");
        QVERIFY(answer.isDone());
        QCOMPARE(answer.header("Location"), QByteArray("/api/x"));
        QCOMPARE(answer.header("Missing"), QByteArray());
    }
};

QTEST_GUILESS_MAIN(HttpAnswerTest)
#include "http_answer_test.moc"
