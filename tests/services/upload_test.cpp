/*
 * Uploads files through ApiService to a fake hub on the loopback and checks both what went over
 * the wire and what the caller gets back. A fixture file is written to a temporary folder, the
 * upload runs until its task ends, and then the hub's recorded requests are compared with bytes
 * put together by hand. The failure cases give the hub another answer, or none, and compare the
 * text of the exception. Routes have to be set before the upload starts, and a route set in a test
 * takes the place of the one that init() gave for the same path.
 */
#include "services/api_service.h"
#include "support/console_capture.h"
#include "support/fake_hub.h"
#include "support/hub_fixture.h"
#include "support/wait_for.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

// Lets the way a connection ends travel as a column of the test data, from addColumn to QFETCH.
Q_DECLARE_METATYPE(FakeHub::EarlyEnd)

namespace {

// Gives one file's part as the hub should receive it. The name goes in as it is, so a caller
// passes it already escaped, and the closing line is left out because it comes once, after the
// last part.
QByteArray part(const QByteArray& boundary, const QByteArray& fileName, const QByteArray& content) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" +
           fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n";
}

// The boundary announced in the request's Content-Type header.
QByteArray announcedBoundary(const FakeHub::Request& request) {
    const QByteArray type = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    // The prefix has to match exactly. With another type or spelling the boundary is empty, and
    // the checks that build on it fail with a plain mismatch.
    return type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
}

} // namespace

class UploadTest : public QObject, private HubFixture {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row, so request counts start from nothing and a route
    // replaced by one row does not reach the next.
    void init() {
        QVERIFY(startHub({.token = QStringLiteral("tok")}));
        m_hub->route("POST", QStringLiteral("/api/files/upload"),
                     FakeHub::Reply::json(200, R"({"uploaded":1})"));
        QVERIFY(m_dir.isValid());
    }

    // The content holds a NUL, so its length is given: 8 bytes for %PDF-1.4, 2 for CR LF, 3 binary
    // ones, 10 for --boundary and 2 for the last CR LF make 25. Without it the array would end at
    // the NUL, after 10 bytes.
    void bodyMatchesTheWireFormatByteForByte() {
        // Binary content, CR LF and something that looks like a delimiter travel unchanged.
        const QByteArray content("%PDF-1.4\r\n\x00\x01\xff--boundary\r\n", 25);
        // On Linux a backslash is an ordinary character, so this whole text is the name of one
        // file in the folder. The upload still has to cut it down to report.pdf.
        const QString path = write(QStringLiteral("C:\\Users\\ana\\report.pdf"), content);
        // Taken before the upload, since the boundary carries the time at which it was made, and
        // that time has to lie between this reading and one taken afterwards.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();

        ConsoleCapture console;
        const QJsonObject answer = upload({path});
        QCOMPARE(answer.value(QStringLiteral("uploaded")).toInt(), 1);
        QCOMPARE(console.text(), QByteArray()); // uploads write no console line

        QCOMPARE(m_hub->requests().size(), 1);
        const FakeHub::Request& request = m_hub->requests()[0];
        const QByteArray boundary = announcedBoundary(request);
        QVERIFY2(QRegularExpression(QStringLiteral("^boundary\\d+$"))
                     .match(QString::fromLatin1(boundary))
                     .hasMatch(),
                 boundary.constData());
        // The first 8 characters are the word "boundary"; what follows them is the time in
        // milliseconds.
        const qint64 millis = boundary.mid(8).toLongLong();
        QVERIFY(millis >= before && millis <= QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(request.body, part(boundary, "report.pdf", content) + "--" + boundary + "--\r\n");
        QCOMPARE(request.header("Content-Length").toLongLong(), request.body.size());
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    }

    // The list b, a, empty is not in alphabetical order, so sorting by name would show. The empty
    // file still gets a part of its own, with headers and no content.
    void partsFollowTheListOrder() {
        const QString second = write(QStringLiteral("b.txt"), "second");
        const QString first = write(QStringLiteral("a.txt"), "first");
        const QString empty = write(QStringLiteral("empty.bin"), "");
        upload({second, first, empty});

        const FakeHub::Request& request = m_hub->requests().at(0);
        const QByteArray boundary = announcedBoundary(request);
        QCOMPARE(request.body, part(boundary, "b.txt", "second") +
                                   part(boundary, "a.txt", "first") +
                                   part(boundary, "empty.bin", "") + "--" + boundary + "--\r\n");
    }

    void textFieldsGoBeforeTheFiles() {
        const QString path = write(QStringLiteral("a.txt"), "first");
        ApiService::UploadOptions options;
        options.fields = {{QStringLiteral("folderId"), QStringLiteral("7")},
                          {QStringLiteral("note"), QStringLiteral("Über")}};
        waitForTask(m_api.uploadFiles(QStringLiteral("/api/files/upload"), {path}, options));

        const FakeHub::Request& request = m_hub->requests().at(0);
        const QByteArray boundary = announcedBoundary(request);
        // Text fields carry no Content-Type line, unlike files. The Ü goes out as the UTF-8 bytes
        // C3 9C, and the literal is split after them because b and e are hex digits too: written
        // in one piece, the escape would run on into "ber".
        const QByteArray field =
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"folderId\"\r\n\r\n7\r\n" +
            "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n"
            "\xc3\x9c"
            "ber\r\n";
        QCOMPARE(request.body,
                 field + part(boundary, "a.txt", "first") + "--" + boundary + "--\r\n");
        QCOMPARE(request.header("Content-Length").toLongLong(), request.body.size());
    }

    void progressCountsTheBytesSentOfTheBody() {
        // Only the size of the body is needed here, so the hub does not hold on to 3 MiB of it.
        m_hub->setKeepBodies(false);
        const QString path = write(QStringLiteral("big.bin"), QByteArray(3 << 20, 'x'));
        QList<QPair<qint64, qint64>> reports;
        ApiService::UploadOptions options;
        options.onProgress = [&reports](qint64 sent, qint64 total) {
            reports.append({sent, total});
        };
        upload({path}, options);

        const qint64 size = m_hub->requests().at(0).bodySize;
        // The shift binds tighter than the comparison, so this reads size > 3145728. The body is
        // larger than the file because the part's headers and the closing line count too.
        QVERIFY(size > 3 << 20);
        QVERIFY(!reports.isEmpty());
        qint64 previous = 0;
        for (const auto& [sent, total] : reports) {
            QCOMPARE(total, size);
            // Two reports may give the same number, but none may go back or pass the total.
            QVERIFY2(sent >= previous && sent <= total, qPrintable(QString::number(sent)));
            previous = sent;
        }
        // The last report has to reach the full size, or a progress bar would stop short of its
        // end.
        QCOMPARE(reports.last().first, size);
    }

    // Having no files is not an error: the request still goes out, with a body that holds no part.
    void emptyListSendsTheClosingLineAlone() {
        upload({});
        const FakeHub::Request& request = m_hub->requests().at(0);
        QCOMPARE(request.body, "--" + announcedBoundary(request) + "--\r\n");
    }

    void fileNameIsTheLastPathComponent_data() {
        QTest::addColumn<QString>("nameOnDisk");
        QTest::addColumn<bool>("bare");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("backslashes")
            << "D:\\scans\\2024\\inv.pdf" << false << QByteArray("inv.pdf");
        // The path handed over comes from the temporary folder and so has slashes before the name.
        QTest::newRow("slashes") << "plain.pdf" << false << QByteArray("plain.pdf");
        // A name without any separator, opened relative to the working directory, has to be sent
        // whole.
        QTest::newRow("bare name") << "bare.pdf" << true << QByteArray("bare.pdf");
        // A quote would end the filename parameter early and a line break would end the header
        // line, so these become %22, %0D and %0A.
        QTest::newRow("quote") << "say \"hi\".pdf" << false << QByteArray("say %22hi%22.pdf");
        QTest::newRow("cr lf") << "two\r\nlines.pdf" << false << QByteArray("two%0D%0Alines.pdf");
        // The percent sign itself is not escaped: "100%" stays as it is, and so do the semicolon,
        // the equals sign and the apostrophe. Letters outside ASCII go as UTF-8.
        QTest::newRow("others unchanged") << "100% Über;x=1'.pdf" << false
                                          << QByteArray("100% \xc3\x9c"
                                                        "ber;x=1'.pdf");
    }
    void fileNameIsTheLastPathComponent() {
        QFETCH(QString, nameOnDisk);
        QFETCH(bool, bare);
        QFETCH(QByteArray, sent);
        const QString path = write(nameOnDisk, "x");
        const QString previous = QDir::currentPath();
        if (bare)
            QDir::setCurrent(m_dir.path());
        upload({bare ? nameOnDisk : path});
        // The working directory belongs to the whole process. It is put back before the checks,
        // because a failing check returns from the test at once.
        QDir::setCurrent(previous);

        const FakeHub::Request& request = m_hub->requests().at(0);
        QCOMPARE(request.body, part(announcedBoundary(request), sent, "x") + "--" +
                                   announcedBoundary(request) + "--\r\n");
    }

    void errorAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The answer is JSON but gives no reason, so the general text is shown, even for a 413.
        QTest::newRow("413 without error") << 413 << QByteArray("{}") << "Upload failed";
        QTest::newRow("400 with error")
            << 400 << QByteArray(R"({"error":"Only PDF files"})") << "Only PDF files";
        // A server in front of the hub refused the body with a page of its own.
        QTest::newRow("413 page")
            << 413 << QByteArray("<html><body><h1>413 Request Entity Too Large</h1></body></html>")
            << "The file is too large for the hub (or a server in front of it)";
        // A page is never shown to the user as it is. Only the 413 has a text of its own for
        // pages; other statuses get the general one.
        QTest::newRow("500 page") << 500 << QByteArray("<html><body>Oops</body></html>")
                                  << "Upload failed";
    }
    void errorAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_hub->route("POST", QStringLiteral("/api/pdf/merge"), FakeHub::Reply::json(status, body));
        try {
            waitForTask(m_api.uploadFiles(QStringLiteral("/api/pdf/merge"),
                                          {write(QStringLiteral("a.pdf"), "x")}));
            // Reached only when no exception came. QFAIL records the failure and returns; it does
            // not throw, so the catch below cannot swallow it.
            QFAIL("the upload succeeded");
        } catch (const ApiException& e) {
            QCOMPARE(errorText(e), message);
        }
    }

    // A hub that refuses a large body answers while the body is still on its way and ends the
    // connection at once: its answer is what the upload reports, every time, as any answer is.
    void earlyRefusalIsReported_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<qint64>("missing"); // body bytes announced and never sent
        QTest::addColumn<FakeHub::EarlyEnd>("end");
        const QByteArray json = R"({"error":"The file is too large"})";
        const QList<std::tuple<const char*, QByteArray, QByteArray, qint64>> answers = {
            {"JSON", json, "application/json", 0},
            {"HTML",
             "<html><head><title>413 Request Entity Too Large</title></head><body><center>"
             "<h1>413 Request Entity Too Large</h1></center><hr><center>nginx</center></body>"
             "</html>\r\n",
             "text/html", 0},
            {"no body", "", "", 0},
            // The verdict stands with what arrived of the body.
            {"JSON cut short", json, "application/json", 100}};
        // Each answer makes two rows, one for each way of ending the connection: 4 answers give 8
        // rows, and with 30 rounds in each that is 240 uploads.
        for (const auto& [name, body, type, missing] : answers) {
            QTest::addRow("%s, closed", name)
                << body << type << missing << FakeHub::EarlyEnd::Close;
            QTest::addRow("%s, reset", name) << body << type << missing << FakeHub::EarlyEnd::Reset;
        }
    }
    void earlyRefusalIsReported() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(qint64, missing);
        QFETCH(FakeHub::EarlyEnd, end);
        constexpr qint64 fileSize = qint64(200) << 20;
        // The hub answers after 1 MiB of a 200 MiB file, so nearly all of the body is still unsent
        // when the refusal arrives.
        constexpr qint64 readBeforeAnswer = qint64(1) << 20;
        constexpr int rounds = 30;
        const QString large = sparse(fileSize); // no 200 MiB on the disk
        m_hub->setKeepBodies(false);
        m_hub->setAnswerEarlyAfterBodyBytes(readBeforeAnswer, end);
        // The announced length can be more than what is sent. The JSON text has 33 bytes, so the
        // row that is cut short announces 133 and the connection ends 100 bytes early.
        FakeHub::Reply refusal{.status = 413, .body = body, .contentLength = body.size() + missing};
        // The row without a body sends no Content-Type either.
        if (!type.isEmpty())
            refusal.headers = {{"Content-Type", type}};
        m_hub->route("POST", QStringLiteral("/api/files/upload"), refusal);
        // The text to expect comes from decodeAnswer, given the same status and body, so an early
        // refusal has to read just like one that came after the whole body.
        QString expected;
        try {
            (void)decodeAnswer(413, body, QStringLiteral("Upload failed"));
        } catch (const HubError& e) {
            expected = errorText(e);
        }
        // If decodeAnswer had not thrown, the text would be empty and an upload that wrongly
        // succeeded would match it below.
        QVERIFY(!expected.isEmpty());

        // Whether the client first sees the answer or the broken connection depends on timing, so
        // one good round proves little.
        for (int round = 1; round <= rounds; ++round) {
            QString failure;
            try {
                upload({large});
            } catch (const NetworkError& e) {
                // This is the outcome the test guards against: the lost connection reported in
                // place of the hub's answer. The round number tells how often it went well before.
                QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(errorText(e))));
            } catch (const HubError& e) {
                failure = errorText(e);
            }
            // An upload that succeeds leaves the text empty and fails here.
            QCOMPARE(failure, expected);
        }
        // One request for each round: a refused upload is not tried again.
        QCOMPARE(m_hub->requests().size(), rounds);
        // Shows that the hub did answer early: it had read at least 1 MiB, but never the whole
        // file.
        for (const FakeHub::Request& request : m_hub->requests())
            QVERIFY(request.bodySize >= readBeforeAnswer && request.bodySize < fileSize);
    }

    // An upload that moves no byte either way for the stall limit fails: the hub stops taking
    // the body (the system's buffers fill), or takes all of it and never answers.
    void aStalledUploadFails_data() {
        QTest::addColumn<bool>("hubReads");
        QTest::newRow("the hub stops reading") << false;
        QTest::newRow("the hub never answers") << true;
    }
    void aStalledUploadFails() {
        QFETCH(bool, hubReads);
        // Has to be well above what the system's socket buffers take in, or the whole body would
        // fit in them and the sending would never stall.
        constexpr qint64 fileSize = qint64(64) << 20;
        const QString large = sparse(fileSize);
        // A server that takes no connection: the system holds them, and what fits in its buffers
        // of what they carry.
        QTcpServer deaf;
        QVERIFY(deaf.listen(QHostAddress::LocalHost));
        deaf.pauseAccepting();
        // A client of its own, because the short stall limit and the changed address are for this
        // test alone.
        ApiService api;
        api.setHub(QUrl(hubReads ? m_hub->baseUrl()
                                 : QStringLiteral("http://127.0.0.1:%1").arg(deaf.serverPort())));
        api.setStallLimit(std::chrono::milliseconds(300));
        m_hub->setKeepBodies(false);
        m_hub->route("POST", QStringLiteral("/api/files/upload"),
                     FakeHub::Reply{.mode = FakeHub::Reply::Mode::NoAnswer});
        qint64 sent = 0;
        // Differs from sent at the start, so if no progress is ever reported, the check that both
        // are equal fails instead of comparing 0 with 0.
        qint64 total = -1;
        const auto progress = [&](qint64 now, qint64 whole) {
            sent = now;
            total = whole;
        };
        try {
            waitForTask(api.uploadFiles(QStringLiteral("/api/files/upload"), {large},
                                        {.onProgress = progress}));
            QFAIL("the upload succeeded");
        } catch (const NetworkError& e) {
            // The limit is 300 ms, yet the message speaks of 1 s: it counts in whole seconds and
            // does not say 0.
            QCOMPARE(errorText(e),
                     QStringLiteral("The hub stopped answering: nothing moved for 1 s."));
        }
        if (hubReads) {
            // All of it went out; the silence came after.
            QCOMPARE(sent, total);
            QCOMPARE(m_hub->requests().size(), 1);
            QCOMPARE(m_hub->requests().first().bodySize, total);
        } else {
            // Some bytes did go out, into the system's buffers, but not as many as the file holds.
            QVERIFY(sent < fileSize);
        }
    }

    void unopenableFileSendsNothing_data() {
        QTest::addColumn<QString>("bad");
        QTest::newRow("missing") << QStringLiteral("missing.pdf");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void unopenableFileSendsNothing() {
        QFETCH(QString, bad);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
        // The good file comes first, so an upload that opened its files one by one while sending
        // would already have reached the hub before it met the bad one.
        const QStringList files{write(QStringLiteral("good.pdf"), "x"), m_dir.filePath(bad)};
        try {
            waitForTask(m_api.uploadFiles(QStringLiteral("/api/files/upload"), files));
            QFAIL("the upload succeeded");
        } catch (const FileError& e) {
            QVERIFY2(errorText(e).contains(bad), e.what());
        }
        QVERIFY(m_hub->passSentinel());
        // Not even a connection was opened, which says more than an empty list of requests would.
        QCOMPARE(m_hub->connectionCount(), 0);
    }

    // Redirects on the hub are followed: 307 and 308 send the body again, the others ask with
    // GET; the sixth redirect in a row ends the call.
    void redirectsOnTheHub_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method"); // of the request that follows
        QTest::newRow("307") << 307 << QByteArray("POST");
        QTest::newRow("308") << 308 << QByteArray("POST");
        QTest::newRow("303") << 303 << QByteArray("GET");
        QTest::newRow("302") << 302 << QByteArray("GET");
    }
    void redirectsOnTheHub() {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        const QString moved = QStringLiteral("/api/files/moved");
        // The new address is a path without a host and has a query, so it must be resolved against
        // the hub and keep its a=1.
        m_hub->route("POST", QStringLiteral("/api/files/old"),
                     {.status = status, .headers = {{"Location", moved.toUtf8() + "?a=1"}}});
        m_hub->route(method, moved, FakeHub::Reply::json(200, R"({"uploaded":2})"));
        const QString path = write(QStringLiteral("a.txt"), "first");
        const QJsonObject answer =
            waitForTask(m_api.uploadFiles(QStringLiteral("/api/files/old"), {path}));
        QCOMPARE(answer.value(QStringLiteral("uploaded")).toInt(), 2);

        QCOMPARE(m_hub->requests().size(), 2);
        const FakeHub::Request& first = m_hub->requests()[0];
        const FakeHub::Request& second = m_hub->requests()[1];
        QCOMPARE(second.method, method);
        QCOMPARE(second.query, QByteArray("a=1"));
        QCOMPARE(second.header("Authorization"), QByteArray("Bearer tok"));
        // After 307 and 308 the body is the same to the byte, boundary included. After 302 and 303
        // the request has neither a body nor a type for one.
        QCOMPARE(second.body, method == "POST" ? first.body : QByteArray());
        QCOMPARE(second.hasHeader("Content-Type"), method == "POST");

        // An address that redirects to itself. In the 307 row it keeps answering 307, so each
        // request is a POST; the other rows use 301, which turns the POST into a GET.
        m_hub->route(
            "POST", QStringLiteral("/api/files/loop"),
            {.status = status == 307 ? 307 : 301, .headers = {{"Location", "/api/files/loop"}}});
        // Needed for the 301 rows, where the requests after the first arrive as GET.
        m_hub->route("GET", QStringLiteral("/api/files/loop"),
                     {.status = 301, .headers = {{"Location", "/api/files/loop"}}});
        try {
            waitForTask(m_api.uploadFiles(QStringLiteral("/api/files/loop"), {path}));
            QFAIL("the upload succeeded");
        } catch (const NetworkError& e) {
            QCOMPARE(errorText(e), QStringLiteral("Too many redirects"));
        }
        // The first half of the test made 2 requests. The loop adds 6: the upload itself and five
        // redirects followed; the sixth redirect answer ends the call.
        QCOMPARE(m_hub->requests().size(), 2 + 6);
    }

private:
    // Opening for writing empties a file of the same name, so rows can reuse names. A failure ends
    // the program with qFatal, since a failed QVERIFY in a helper would only leave the helper. The
    // file is closed on return, before an upload opens it.
    QString write(const QString& name, const QByteArray& content) {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write the fixture %s", qPrintable(file.fileName()));
        return file.fileName();
    }

    // A file of `size` zero bytes that takes no room on the disk.
    QString sparse(qint64 size) {
        // There is one name for all calls, so a later call takes the place of the earlier file.
        QFile file(m_dir.filePath(QStringLiteral("large.bin")));
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            qFatal("cannot make the fixture %s", qPrintable(file.fileName()));
        return file.fileName();
    }

    // Waits until the upload is done and lets its exceptions through to the test.
    QJsonObject upload(const QStringList& files, ApiService::UploadOptions options = {}) {
        return waitForTask(
            m_api.uploadFiles(QStringLiteral("/api/files/upload"), files, std::move(options)));
    }

    // One folder for the whole class: files of earlier tests are still in it.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(UploadTest)
#include "upload_test.moc"
