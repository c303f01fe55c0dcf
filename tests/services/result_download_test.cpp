// The download of a PDF job's result against the fake hub: what is asked, what lands on disk, and
// that nothing half-written or outside the chosen folder is ever left behind.
#include "services/platform/durable_file.h"
#include "services/result_download.h"
#include "support/console_capture.h"
#include "support/fake_hub.h"
#include "support/file_bytes.h"
#include "support/hub_fixture.h"
#include "support/wait_for.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QUrl>

// Test-data columns carry their values by meta-type, which this gives to Reply for addColumn and
// QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(FakeHub::Reply)

namespace {

// Ends in a slash, so a token appended to it becomes the last path segment.
const QString downloadPath = QStringLiteral("/api/pdf/download/");

// Replaces whatever the file held, since WriteOnly truncates. A short write counts as a failure
// too. qFatal ends the run, because a QVERIFY here would only return from this helper and let the
// test go on with a bad fixture.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

// A file last changed `age` ago.
void writeAged(const QString& path, std::chrono::seconds age) {
    write(path, "left from a crash, longer");
    QFile file(path);
    // ReadWrite keeps the bytes just written, where WriteOnly alone would truncate them.
    // setFileTime needs an open file, and the time is set after the write because writing would
    // bring it back to now.
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age.count()),
                          QFileDevice::FileModificationTime))
        qFatal("cannot age the fixture %s", qPrintable(path));
}

// What reached the device while a download ran.
struct DeviceSteps {
    // The recorder is installed for DurableFile as a whole and keeps this object's address, so the
    // object has to live until the download it watches has ended.
    DeviceSteps() {
        DurableFile::setRecorder([this](DurableFile::Step step, const QString& path) {
            steps.append({step, path});
        });
    }
    // Takes the recorder out, or a later download would append to a list that no longer exists.
    ~DeviceSteps() { DurableFile::setRecorder({}); }
    // A copy would have a list of its own that the recorder does not fill, and its destructor
    // would end the recording for the original.
    DeviceSteps(const DeviceSteps&) = delete;
    DeviceSteps& operator=(const DeviceSteps&) = delete;

    QList<QPair<DurableFile::Step, QString>> steps;
};

} // namespace

// QObject comes first among the bases because moc requires it. The fixture supplies the fake hub,
// m_hub, and the client that talks to it, m_api. A slot ending in _data feeds its rows to the slot
// of the same name without that ending.
class ResultDownloadTest : public QObject, private HubFixture {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row, so every row starts with a new folder. Replacing
    // m_dir deletes the previous folder with its contents.
    void init() {
        QVERIFY(startHub({.token = QStringLiteral("user-token")}));
        // Puts back the ordinary limit, which aStalledBodyFailsAndASlowOneArrives shortens to 300
        // ms. Without this the short limit could stay in force for later tests.
        m_api.setStallLimit(HubTransport::kStallLimit);
        // sentinelIsFirst needs a request that the hub is known to answer.
        m_hub->route("GET", QStringLiteral("/sentinel"), FakeHub::Reply::json(200, "{}"));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void savesTheBodyDirectlyInTheFolder_data() {
        QTest::addColumn<QString>("hubName");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain") << "merged.pdf"
                               << "merged.pdf";
        QTest::newRow("slashes") << "out/sub/merged.pdf"
                                 << "merged.pdf";
        QTest::newRow("climbing backslashes") << "..\\..\\merged.pdf"
                                              << "merged.pdf";
        // The colon sits in the part that is dropped, so it does no harm. In C:merged.pdf, refused
        // further down, it belongs to the name itself.
        QTest::newRow("both separators") << "C:\\out/x\\Report 2.pdf"
                                         << "Report 2.pdf";
        QTest::newRow("device name inside a longer one") << "CONSOLE.pdf"
                                                         << "CONSOLE.pdf";
        // Device names are matched whole and COM takes a single digit, so COM10 is an ordinary
        // name while COM9 is refused.
        QTest::newRow("COM10 is no device") << "COM10.pdf"
                                            << "COM10.pdf";
        QTest::newRow("unicode") << "Bericht für Ämter.pdf"
                                 << "Bericht für Ämter.pdf";
        // The longest names a folder takes, too long for a temporary name made by adding to them.
        const QString longest = QString(251, QLatin1Char('a')) + ".pdf";
        // 251 letters and the four bytes of the extension make 255, the most that common file
        // systems take, so the name must come through unshortened.
        QTest::newRow("255 bytes") << longest << longest;
        const QString wide = QStringLiteral("ü").repeated(123) + ".pdf";
        // 123 letters of two bytes and four for the extension make 250 bytes. The limit is one of
        // UTF-8 bytes, not of characters.
        QTest::newRow("250 bytes of two-byte letters") << wide << wide;
        const QString emoji = QStringLiteral("😀").repeated(62) + ".pdf";
        // 62 emoji are 124 UTF-16 units in a QString but 248 bytes in UTF-8, and 252 with the
        // extension.
        QTest::newRow("252 bytes of four-byte letters") << emoji << emoji;
    }

    void savesTheBodyDirectlyInTheFolder() {
        QFETCH(QString, hubName);
        QFETCH(QString, saved);
        const QByteArray body = binaryBody(300 * 1024);
        m_hub->route("GET", downloadPath + "tok1", FakeHub::Reply{.status = 200, .body = body});

        ConsoleCapture console;
        const QString path = waitForTask(
            ResultDownload::toFolder(m_api, QStringLiteral("tok1"), hubName, m_dir->path()));
        QCOMPARE(console.text(), QByteArray()); // no "[API]" line for a download

        QCOMPARE(path, m_dir->filePath(saved));
        QVERIFY(contentOf(path) == body);
        // Hidden files are listed too, so a temporary file with a leading dot that stayed behind
        // would fail the comparison.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{saved});
        QCOMPARE(m_hub->requests().size(), 1);
        const FakeHub::Request& request = m_hub->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer user-token"));
        QVERIFY(!request.hasHeader("Content-Type"));
    }

    // A name too long for any folder is shortened where a character ends, keeps its extension,
    // and two such names that differ only past the cut are saved apart.
    void overlongNamesAreShortenedApart_data() {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("kept");
        // 300 letters, the two characters that the test adds before the extension and the
        // extension itself make 306 bytes, 51 more than fit.
        QTest::newRow("ASCII") << QString(300, QLatin1Char('a')) << ".pdf" << true;
        // With several bytes to a letter, a cut at a fixed byte count can fall inside one.
        QTest::newRow("three-byte letters") << QStringLiteral("文").repeated(100) << ".pdf" << true;
        QTest::newRow("four-byte letters") << QStringLiteral("😀").repeated(80) << ".pdf" << true;
        // Each character is an e and a separate accent, two code points and three bytes. A cut
        // between the two still gives valid UTF-8 but loses the accent, so only the grapheme check
        // below can catch it.
        QTest::newRow("letters with combining accents")
            << QStringLiteral("e\u0301").repeated(100) << ".pdf" << true;
        // With its dot this extension has 41 characters, and the saved name is expected not to end
        // in it.
        QTest::newRow("an extension too long to keep")
            << QString(300, QLatin1Char('a')) << "." + QString(40, QLatin1Char('b')) << false;
    }

    void overlongNamesAreShortenedApart() {
        QFETCH(QString, stem);
        QFETCH(QString, extension);
        QFETCH(bool, kept);
        QStringList saved;
        // Both names share the whole stem and differ in one digit behind it. In the ASCII row that
        // digit is character 302, so cutting at 255 bytes and doing no more would give both the
        // same name.
        for (const QString& number : {QStringLiteral("1"), QStringLiteral("2")}) {
            const QString hubName = stem + "-" + number + extension;
            m_hub->route("GET", downloadPath + "tok" + number,
                         FakeHub::Reply{.status = 200, .body = number.toLatin1()});
            const QString path = waitForTask(
                ResultDownload::toFolder(m_api, "tok" + number, hubName, m_dir->path()));
            QCOMPARE(contentOf(path), number.toLatin1());
            const QString name = QFileInfo(path).fileName();
            const qsizetype bytes = name.toUtf8().size();
            // The lower bound catches a name that was cut much shorter than it had to be.
            QVERIFY2(bytes <= 255 && bytes > 200, qPrintable(name));
            // Half a surrogate pair turns into a replacement character on the way to UTF-8, so the
            // round trip would not give the same name back.
            QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // no character split in two
            QCOMPARE(name.endsWith(extension), kept);
            // Counts the UTF-16 units that the saved name shares with the hub's name from the
            // start. The place where they part is taken as the cut, and it has to be a grapheme
            // boundary of the hub's name.
            qsizetype common = 0;
            while (common < name.size() && name[common] == hubName[common])
                ++common;
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, hubName);
            characters.setPosition(common);
            QVERIFY2(characters.isAtBoundary(), qPrintable(name));
            saved << name;
        }
        QVERIFY(saved[0] != saved[1]);
        QStringList listed = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
        listed.sort();
        saved.sort();
        QCOMPARE(listed, saved);
    }

    void refusedNameWritesNothing_data() {
        QTest::addColumn<QString>("hubName");
        QTest::newRow("empty") << "";
        // Taking the part after the last separator leaves no name at all here.
        QTest::newRow("ends in a slash") << "results/";
        QTest::newRow("ends in a backslash") << "results\\";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("climbs at the end") << "a/..";
        QTest::newRow("climbs with backslashes") << "a\\b\\..";
        // Put together from pieces because a plain C string would end at the NUL.
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral(".pdf");
        QTest::newRow("tab") << "a\tb.pdf";
        QTest::newRow("line feed") << "a\nb.pdf";
        QTest::newRow("DEL") << "a\x7f.pdf";
        // Device names of Windows, refused on every platform, in capitals or not and with or
        // without an extension. The text before the first dot decides, even with a space at its
        // end, so both Aux.tar.gz and "CON .pdf" are refused.
        for (const char* name : {"CON", "prn.pdf", "Aux.tar.gz", "NUL", "com1.pdf", "COM9", "lpt1",
                                 "LPT9.pdf", "CON .pdf"})
            QTest::newRow(name) << name;
        // Windows forbids these characters in file names. The colon is not taken for a separator:
        // C:merged.pdf is refused whole, not reduced to merged.pdf.
        for (const char* name :
             {"a<b.pdf", "a>b.pdf", "C:merged.pdf", "a\"b.pdf", "a|b.pdf", "a?.pdf", "*.pdf"})
            QTest::newRow(name) << name;
    }

    void refusedNameWritesNothing() {
        QFETCH(QString, hubName);
        // The hub would answer this download with success, so the failure has to come from the
        // check of the name.
        m_hub->route("GET", downloadPath + "tok1", FakeHub::Reply{.status = 200, .body = "%PDF"});

        QCOMPARE(failureOf(ResultDownload::toFolder(m_api, QStringLiteral("tok1"), hubName,
                                                    m_dir->path())),
                 QStringLiteral("Invalid file name from hub"));
        QVERIFY(
            QDir(m_dir->path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // Nothing was asked for: the sentinel is the hub's first request.
        QVERIFY(sentinelIsFirst());
    }

    void tokenIsOnePathSegment_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("target"); // empty: refused before anything is sent
        QTest::newRow("unreserved marks unchanged") << "Ab9-_.x~" << downloadPath + "Ab9-_.x~";
        // Left as they are, the slash would start a new segment, the question mark would start a
        // query and everything from the # on would not be sent.
        QTest::newRow("slash, query and fragment")
            << "a/b?c=1#d" << downloadPath + "a%2Fb%3Fc%3D1%23d";
        QTest::newRow("climbing") << "../../admin" << downloadPath + "..%2F..%2Fadmin";
        // Escapes stand for UTF-8 bytes: the ü becomes C3 BC, the space 20 and the percent sign
        // itself 25.
        QTest::newRow("space, percent and letters beyond ASCII")
            << "ü 100%" << downloadPath + "%C3%BC%20100%25";
        // Dots are unreserved, so escaping would leave them unchanged, and a segment of one or two
        // dots is resolved as a step in the path. Such a token can therefore only be refused.
        QTest::newRow("dot dot") << ".." << QString();
        QTest::newRow("dot") << "." << QString();
        QTest::newRow("empty") << "" << QString();
    }

    void tokenIsOnePathSegment() {
        QFETCH(QString, token);
        QFETCH(QString, target);
        if (target.isEmpty()) {
            QCOMPARE(failureOf(ResultDownload::toFolder(m_api, token, QStringLiteral("r.pdf"),
                                                        m_dir->path())),
                     QStringLiteral("Invalid download token from hub"));
            QVERIFY(sentinelIsFirst());
            return;
        }
        m_hub->route("GET", target, FakeHub::Reply{.status = 200, .body = "%PDF-1.4"});
        waitForTask(ResultDownload::toFolder(m_api, token, QStringLiteral("r.pdf"), m_dir->path()));
        QCOMPARE(m_hub->requests().size(), 1);
        // The target is compared in its escaped form, because a decoded path could not tell a%2Fb
        // from a/b.
        QCOMPARE(QString::fromLatin1(m_hub->requests().first().target), target);
        QCOMPARE(contentOf(m_dir->filePath(QStringLiteral("r.pdf"))), QByteArray("%PDF-1.4"));
    }

    void failedDownloadKeepsTheEarlierResult_data() {
        QTest::addColumn<FakeHub::Reply>("reply");
        QTest::addColumn<QString>("failure"); // empty: any text
        const QByteArray body = binaryBody(256 * 1024);
        QTest::newRow("404") << FakeHub::Reply::json(404, R"({"error":"Expired"})")
                             << "Download failed (404)";
        // A success code with a complete body, yet it is expected to fail like the error codes.
        QTest::newRow("201") << FakeHub::Reply{.status = 201, .body = body}
                             << "Download failed (201)";
        QTest::newRow("500") << FakeHub::Reply{.status = 500, .body = "oops"}
                             << "Download failed (500)";
        // Half of the 256 KiB, 131072 bytes, is sent before the connection ends, so the failure
        // can come when part of the result has already been received.
        QTest::newRow("cut off half way") << FakeHub::Reply{.status = 200,
                                                            .body = body,
                                                            .mode = FakeHub::Reply::Mode::CutOff,
                                                            .cutOffAfter = body.size() / 2}
                                          << QString();
        QTest::newRow("closed before the body")
            << FakeHub::Reply{.status = 200, .body = body, .mode = FakeHub::Reply::Mode::CutOff}
            << QString();
    }

    void failedDownloadKeepsTheEarlierResult() {
        QFETCH(FakeHub::Reply, reply);
        QFETCH(QString, failure);
        // The earlier file has the very name of the download, so writing straight to the target
        // would destroy it before the failure is known.
        write(m_dir->filePath(QStringLiteral("merged.pdf")), "earlier result");
        m_hub->route("GET", downloadPath + "tok1", reply);

        const QString text = failureOf(ResultDownload::toFolder(
            m_api, QStringLiteral("tok1"), QStringLiteral("merged.pdf"), m_dir->path()));
        // Rows without a fixed text must still fail with some text, since failureOf returns an
        // empty string for a download that succeeds.
        if (failure.isEmpty())
            QVERIFY(!text.isEmpty());
        else
            QCOMPARE(text, failure);
        QCOMPARE(contentOf(m_dir->filePath(QStringLiteral("merged.pdf"))),
                 QByteArray("earlier result"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("merged.pdf")});
    }

    // The saved file's bytes reach the device under the temporary name, then the rename, then (but
    // on Windows, where the rename is written through) the folder that holds the new name.
    void theResultReachesTheDeviceBeforeAndAfterItsRename() {
        write(m_dir->filePath(QStringLiteral("merged.pdf")), "first result");
        m_hub->route("GET", downloadPath + "tok1", FakeHub::Reply{.status = 200, .body = "second"});
        // Has to exist before the download starts, or the first steps would be missed.
        const DeviceSteps device;
        const QString path = waitForTask(ResultDownload::toFolder(
            m_api, QStringLiteral("tok1"), QStringLiteral("merged.pdf"), m_dir->path()));
        QCOMPARE(contentOf(path), QByteArray("second"));

        // Leaves the test if fewer than two steps were recorded, before the list is indexed.
        QVERIFY(device.steps.size() >= 2);
        QCOMPARE(device.steps[0].first, DurableFile::Step::FileFlushed);
        const QFileInfo flushed(device.steps[0].second);
        QVERIFY2(ResultDownload::isPartName(flushed.fileName()), qPrintable(flushed.fileName()));
        // The temporary file lies in the target's own folder, so the rename does not have to cross
        // file systems.
        QCOMPARE(flushed.absolutePath(), QFileInfo(path).absolutePath());
        QCOMPARE(device.steps[1], qMakePair(DurableFile::Step::Renamed, path));
#ifdef Q_OS_WIN
        QCOMPARE(device.steps.size(), 2);
#else
        QCOMPARE(device.steps.size(), 3);
        QCOMPARE(device.steps[2].first, DurableFile::Step::FolderFlushed);
        // QFileInfo compares the places that the paths refer to, so a different spelling of the
        // same folder does not matter.
        QCOMPARE(QFileInfo(device.steps[2].second), QFileInfo(m_dir->path()));
#endif
    }

    // A download replaces the earlier result, and removes the temporary files that downloads cut
    // off earlier left untouched for long; the temporary file of one that may still be running,
    // and every file that is not one of ours, stay.
    void aSecondDownloadReplacesTheFirstAndTheLeftoverParts() {
        using namespace std::chrono_literals;
        // One minute past the age limit for leftovers, converted to the seconds that writeAged
        // takes.
        const auto old =
            std::chrono::duration_cast<std::chrono::seconds>(ResultDownload::kLeftoverAge + 1min);
        write(m_dir->filePath(QStringLiteral("merged.pdf")), "first result");
        // The third is made from a name of 300 letters, so the part name of an overlong file has
        // to be recognised as well.
        const QStringList leftovers{ResultDownload::partName(QStringLiteral("merged.pdf")),
                                    ResultDownload::partName(QStringLiteral("other.pdf")),
                                    ResultDownload::partName(QString(300, QLatin1Char('a')))};
        for (const QString& name : leftovers)
            writeAged(m_dir->filePath(name), old);
        // Made from the same file name as one of the leftovers but changed only 10 s ago, so its
        // age is what keeps it.
        const QString running = ResultDownload::partName(QStringLiteral("other.pdf"));
        writeAged(m_dir->filePath(running), 10s);
        // As old as the leftovers, so only their names keep them. Several come close to a part
        // name: one has a z among the eight characters after the dash, one goes on after .part,
        // and one has no file name in front.
        const QStringList foreign{QStringLiteral(".merged.pdf.part"),
                                  QStringLiteral("merged.pdf.part"),
                                  QStringLiteral(".merged.pdf.tarnel-0123456z.part"),
                                  QStringLiteral(".merged.pdf.tarnel-01234567.part.bak"),
                                  QStringLiteral(".tarnel-01234567.part"),
                                  QStringLiteral("notes.txt")};
        for (const QString& name : foreign)
            writeAged(m_dir->filePath(name), old);

        m_hub->route("GET", downloadPath + "tok2", FakeHub::Reply{.status = 200, .body = "second"});
        waitForTask(ResultDownload::toFolder(m_api, QStringLiteral("tok2"),
                                             QStringLiteral("merged.pdf"), m_dir->path()));
        QCOMPARE(contentOf(m_dir->filePath(QStringLiteral("merged.pdf"))), QByteArray("second"));
        QStringList kept = foreign;
        kept << QStringLiteral("merged.pdf") << running;
        kept.sort();
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
    }

    // The link has the name of a part file and points to a file outside the folder. Writing
    // through it would change that file, so its text is checked as well as the result.
    void aLinkPlantedAsAPartFileIsNotWrittenThrough() {
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("outside.txt"));
        write(outside, "not yours");
        // Where no link can be made there is nothing to test, so the test is skipped, not failed.
        if (!QFile::link(outside, m_dir->filePath(ResultDownload::partName("merged.pdf"))))
            QSKIP("no symbolic links here");
        m_hub->route("GET", downloadPath + "tok1", FakeHub::Reply{.status = 200, .body = "result"});
        waitForTask(ResultDownload::toFolder(m_api, QStringLiteral("tok1"),
                                             QStringLiteral("merged.pdf"), m_dir->path()));
        QCOMPARE(contentOf(outside), QByteArray("not yours"));
        QCOMPARE(contentOf(m_dir->filePath(QStringLiteral("merged.pdf"))), QByteArray("result"));
    }

    // A body that stops for the stall limit ends the download and leaves nothing of it; one that
    // comes a byte at a time, each well within the limit, is saved however long it takes.
    void aStalledBodyFailsAndASlowOneArrives_data() {
        QTest::addColumn<FakeHub::Reply>("reply");
        QTest::addColumn<QString>("failure"); // empty: saved
        const QByteArray body = binaryBody(64 * 1024);
        // The text names 1 s although these rows run with a limit of 300 ms, so it does not repeat
        // the exact limit.
        const QString stalled = QStringLiteral("The hub stopped answering: nothing moved for 1 s.");
        QTest::newRow("stalled before the body")
            << FakeHub::Reply{.status = 200, .body = body, .mode = FakeHub::Reply::Mode::Stall}
            << stalled;
        // The first 32768 bytes arrive before the silence, so a download that has begun to receive
        // is held to the limit too.
        QTest::newRow("stalled half way") << FakeHub::Reply{.status = 200,
                                                            .body = body,
                                                            .mode = FakeHub::Reply::Mode::Stall,
                                                            .cutOffAfter = body.size() / 2}
                                          << stalled;
        QTest::newRow("no answer")
            << FakeHub::Reply{.status = 200, .body = body, .mode = FakeHub::Reply::Mode::NoAnswer}
            << stalled;
        // Ten bytes over three and a half times the limit.
        QTest::newRow("a byte every third of the limit")
            << FakeHub::Reply{.status = 200,
                              .body = "%PDF-1.4\n%",
                              .mode = FakeHub::Reply::Mode::Trickle,
                              .trickleMs = int(kStallLimit.count() / 3)}
            << QString();
    }

    void aStalledBodyFailsAndASlowOneArrives() {
        QFETCH(FakeHub::Reply, reply);
        QFETCH(QString, failure);
        m_api.setStallLimit(kStallLimit);
        m_hub->route("GET", downloadPath + "tok1", reply);
        const QString text = failureOf(ResultDownload::toFolder(
            m_api, QStringLiteral("tok1"), QStringLiteral("merged.pdf"), m_dir->path()));
        // For the row that is saved both sides are empty, as failureOf returns an empty string
        // when nothing was thrown.
        QCOMPARE(text, failure);
        const QStringList saved =
            failure.isEmpty() ? QStringList{QStringLiteral("merged.pdf")} : QStringList{};
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), saved);
        if (failure.isEmpty())
            QCOMPARE(contentOf(m_dir->filePath(QStringLiteral("merged.pdf"))), reply.body);
    }

    void folderThatCannotBeWrittenFails() {
        // The hub answers with a proper result, so the failure comes from the folder alone.
        m_hub->route("GET", downloadPath + "tok1", FakeHub::Reply{.status = 200, .body = "result"});
        const QString missing = m_dir->filePath(QStringLiteral("gone"));
        const QString text = failureOf(ResultDownload::toFolder(
            m_api, QStringLiteral("tok1"), QStringLiteral("merged.pdf"), missing));
        // Only the start is compared; the reason after the colon is left open.
        QVERIFY2(text.startsWith("Could not write in " + QDir::toNativeSeparators(missing) + ": "),
                 qPrintable(text));
        // The download must not create the folder it was told to save in.
        QVERIFY(!QFileInfo::exists(missing));
    }

    void redirectToAnotherPortIsNotFollowed() {
        // The second hub would answer the same path with 200, so following the redirect would
        // succeed and save its body.
        FakeHub other;
        QVERIFY(other.listen());
        other.route("GET", downloadPath + "tok1", FakeHub::Reply{.status = 200, .body = "stolen"});
        other.route("GET", QStringLiteral("/sentinel"), FakeHub::Reply::json(200, "{}"));
        m_hub->route(
            "GET", downloadPath + "tok1",
            FakeHub::Reply{
                .status = 302,
                .body = "",
                .headers = {{"Location", (other.baseUrl() + downloadPath + "tok1").toLatin1()}}});

        const QString text = failureOf(ResultDownload::toFolder(
            m_api, QStringLiteral("tok1"), QStringLiteral("merged.pdf"), m_dir->path()));
        QVERIFY2(text.contains(QStringLiteral("redirected")), qPrintable(text));
        QVERIFY(
            QDir(m_dir->path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // The other server's first request is the sentinel sent after the download ended.
        ApiService probe;
        // The probe asks the other hub directly and leaves m_api as it is. One request in all, and
        // that one the sentinel, means that the download never got there.
        probe.setHub(QUrl(other.baseUrl()));
        waitForTask(probe.get(QStringLiteral("/sentinel")));
        QCOMPARE(other.requests().size(), 1);
        QCOMPARE(other.requests().first().path, QStringLiteral("/sentinel"));
    }

    void progressCountsTheBytesSaved() {
        // 3 MiB and 17 bytes make 3145745, which is no multiple of a round block size, so a short
        // last piece missing from the count would show.
        const QByteArray body = binaryBody(3 * 1024 * 1024 + 17);
        m_hub->route("GET", downloadPath + "tok1", FakeHub::Reply{.status = 200, .body = body});
        QList<qint64> seen;
        waitForTask(ResultDownload::toFolder(m_api, QStringLiteral("tok1"),
                                             QStringLiteral("big.pdf"), m_dir->path(),
                                             [&seen](qint64 received) { seen.append(received); }));
        // Has to come before last(), which needs a list that is not empty.
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), body.size());
        // Equal neighbours pass, but a count that goes back does not.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }

private:
    // Runs the task to its end and returns the text of its failure, or an empty string if it
    // succeeded. It relies on waitForTask throwing again what the task threw, and catches only
    // std::exception.
    static QString failureOf(QCoro::Task<QString> task) {
        try {
            // A QCoro task can be moved but not copied.
            waitForTask(std::move(task));
        } catch (const std::exception& error) {
            return errorText(error);
        }
        return {};
    }

    // Sends a request of its own and tells whether it was the first that the hub received.
    bool sentinelIsFirst() {
        // Goes by order instead of waiting for a request that may never come: had the download
        // sent one, it would stand first in the list. The sentinel itself is added to the hub's
        // requests, so a count taken afterwards includes it.
        waitForTask(m_api.get(QStringLiteral("/sentinel")));
        return !m_hub->requests().isEmpty() &&
               m_hub->requests().first().path == QStringLiteral("/sentinel");
    }

    // Short, so that the stalled rows end soon. The slow row sends a byte every 300 / 3 = 100 ms:
    // a limit on the whole transfer would end it after about three of its ten bytes, while a limit
    // on each pause does not run out.
    static constexpr std::chrono::milliseconds kStallLimit{300};

    std::unique_ptr<QTemporaryDir> m_dir;
};

// The guiless main creates a QCoreApplication, so the tests have an event loop for the network but
// need no display. The moc output is included after it because the Q_OBJECT class is declared in a
// source file.
QTEST_GUILESS_MAIN(ResultDownloadTest)
#include "result_download_test.moc"
