// The download of a hub file against the fake hub: the bytes land at the target, a hub without
// the route is named as such, and a failed or cancelled download leaves nothing behind.
#include "services/hub_file_download.h"
#include "support/fake_hub.h"
#include "support/file_bytes.h"
#include "support/hub_fixture.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Lets a whole Reply be a column of a data table. It has to stand outside any namespace and before
// the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(FakeHub::Reply)

namespace {

// The 42 is the file id that the toFile calls below pass, so the two must change together.
const QString route = QStringLiteral("/api/files/42/download");

} // namespace

class HubFileDownloadTest : public QObject, private HubFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so each starts with a newly
    // started hub and an empty directory. The checks that list the directory's files rely on that.
    void init() {
        QVERIFY(startHub({.token = QStringLiteral("member-token")}));
        // Replacing the pointer deletes the previous QTemporaryDir, which removes its directory
        // from the disk.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void savesTheBodyAtTheTarget() {
        // The size is odd, so the body cannot end on the edge of an even-sized buffer, and a lost
        // last piece would show in the comparison.
        const QByteArray body = binaryBody(3 * 1024 * 1024 + 17);
        m_hub->route("GET", route, FakeHub::Reply{.status = 200, .body = body});
        QList<qint64> progress;
        const QString target = m_dir->filePath(QStringLiteral("report.PDF"));
        QCOMPARE(waitForTask(HubFileDownload::toFile(m_api, 42, target,
                                                     [&](qint64 got) { progress.append(got); })),
                 target);
        QVERIFY(contentOf(target) == body);
        // Hidden files are listed too, so a leftover partial file with a dot name would also be
        // caught.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"report.PDF"});
        QVERIFY(!progress.isEmpty());
        // Progress reports the total received so far, not the size of each piece, so the last
        // value equals the body's size.
        QCOMPARE(progress.last(), body.size());
        const FakeHub::Request& request = m_hub->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer member-token"));
    }

    // Every failure has its own words, and none leaves a file or touches the one saved before.
    void failuresLeaveNothing_data() {
        QTest::addColumn<FakeHub::Reply>("reply");
        // Empty means that a HubError must come but its wording is not checked.
        QTest::addColumn<QString>("message");
        const QString none = HubFileDownload::noDownloads();
        const QByteArray body = binaryBody(256 * 1024);
        QTest::newRow("404 of a hub without the route")
            << FakeHub::Reply{.status = 404, .body = "<h1>Not Found</h1>"} << none;
        QTest::newRow("404 with no body") << FakeHub::Reply{.status = 404, .body = ""} << none;
        // A 405 gives the same message as a missing route even though its JSON has an error text.
        // A 404 is told apart by its body: with a JSON error, as in the next row, the hub's own
        // words are shown.
        QTest::newRow("405") << FakeHub::Reply::json(405, R"({"error": "Method not allowed"})")
                             << none;
        QTest::newRow("the hub's own 404 for a file gone")
            << FakeHub::Reply::json(404, R"({"error": "File not found"})") << "File not found";
        QTest::newRow("403") << FakeHub::Reply::json(403, R"({"error": "Not yours"})")
                             << "Not yours";
        QTest::newRow("body cut half way") << FakeHub::Reply{.status = 200,
                                                             .body = body,
                                                             .mode = FakeHub::Reply::Mode::CutOff,
                                                             .cutOffAfter = body.size() / 2}
                                           << "";
        // The hub promises 262,244 bytes and sends 262,144. The missing 100 must count as a
        // failure, not as a short file.
        QTest::newRow("longer Content-Length than body")
            << FakeHub::Reply{.status = 200, .body = body, .contentLength = body.size() + 100}
            << "";
    }

    void failuresLeaveNothing() {
        QFETCH(FakeHub::Reply, reply);
        QFETCH(QString, message);
        m_hub->route("GET", route, reply);
        const QString target = m_dir->filePath(QStringLiteral("kept.docx"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("saved before") > 0);
        // Closing flushes the buffered text to disk, so the old content is really there before the
        // download starts.
        old.close();
        try {
            (void)waitForTask(HubFileDownload::toFile(m_api, 42, target));
            // Reached only if no exception came, since a download that returns normally is the
            // failure here.
            QFAIL("the download succeeded");
        } catch (const HubError& error) {
            if (!message.isEmpty())
                QCOMPARE(error.text(), message);
        }
        QCOMPARE(contentOf(target), QByteArray("saved before"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"kept.docx"});
    }

    // Cancelled while the body arrives, or before the hub answered at all.
    void cancelLeavesNothing_data() {
        QTest::addColumn<bool>("midBody");
        QTest::newRow("half the body in") << true;
        QTest::newRow("no answer yet") << false;
    }

    void cancelLeavesNothing() {
        QFETCH(bool, midBody);
        const QByteArray body = binaryBody(512 * 1024);
        // Stall sends half the body, 262,144 of 524,288 bytes, and then goes quiet, while NoAnswer
        // leaves the request unanswered. Neither ends by itself, so the cancel is what ends the
        // download.
        m_hub->route("GET", route,
                     FakeHub::Reply{.status = 200,
                                    .body = body,
                                    .mode = midBody ? FakeHub::Reply::Mode::Stall
                                                    : FakeHub::Reply::Mode::NoAnswer,
                                    .cutOffAfter = body.size() / 2});
        Cancellation cancellation;
        const QString target = m_dir->filePath(QStringLiteral("big.bin"));
        qint64 got = 0;
        // The task is already running when this returns, as the waits below depend on its
        // progress. It uses got and cancellation by address, so both are declared before it and
        // outlive it.
        auto task = HubFileDownload::toFile(
            m_api, 42, target, [&](qint64 received) { got = received; }, &cancellation);
        // Cancelling waits until the download has reached the state the row names. Without this,
        // both rows could cancel before the request was even sent.
        if (midBody)
            QVERIFY(QTest::qWaitFor([&] { return got == body.size() / 2; }, 5000));
        else
            QVERIFY(m_hub->waitForRequests(1));
        cancellation.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, (void)waitForTask(std::move(task)));
        // No file stood at the target beforehand, so the directory must be empty, with neither the
        // target nor a partial file.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(HubFileDownloadTest)
#include "hub_file_download_test.moc"
