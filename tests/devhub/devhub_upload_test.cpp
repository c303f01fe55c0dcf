// How the development hub takes files in: what it stores, under which names, and what it leaves
// behind when a request fails. The hub runs inside the test (support/in_process_hub.h).

#include "database.h"
#include "hub_folders.h"
#include "support/hub_calls.h"
#include "support/in_process_hub.h"
#include "support/raw_connection.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The most that one request may carry, kept small here so that the tests can go past it.
constexpr std::uint64_t kRequestLimit = 4 * 1024 * 1024;
// The generated file contents cannot contain this text: from one patterned byte to the next the
// value moves by 31 modulo 251, which the letters here do not do. Headers and bodies must use the
// same boundary, so both take it from here.
const QByteArray kBoundary = "b0undary-of-the-test";

// Bytes that differ along their length, so that a part shifted or cut short shows.
QByteArray patterned(qsizetype size, char seed) {
    // The buffer may start uninitialized because the loop below writes every byte of it.
    QByteArray bytes(size, Qt::Uninitialized);
    // 251 is prime and divides no power of two, so a block lost or moved by a round size such as
    // 64 KiB lands out of step with the pattern. Seed 1 gives 1, 32, 63 and so on up to 249, then
    // 29 (280 - 251). Two different small seeds differ at every index, so swapped parts show as
    // well.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) % 251);
    return bytes;
}

// The length is the caller's, so a test can announce a whole body and send only a piece of it.
// Each header line ends with its own CRLF.
QByteArray multipartHeaders(qsizetype length) {
    return "Content-Type: multipart/form-data; boundary=" + kBoundary +
           "\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
}

// A body in HTTP chunks of 64 KiB.
QByteArray chunked(const QByteArray& body) {
    QByteArray out;
    // A body of 70000 bytes becomes a chunk headed "10000" (65536 in hexadecimal) and one headed
    // "1170" (4464). An empty body skips the loop and is the end marker alone.
    for (qsizetype at = 0; at < body.size(); at += 65536) {
        const QByteArray chunk = body.mid(at, 65536);
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    // The chunk of size zero, followed by an empty line, tells the receiver that the body is over;
    // without it the hub would go on waiting.
    return out + "0\r\n\r\n";
}

} // namespace

// Qt Test runs init() and cleanup() around each row of each test, so every row works against a
// fresh hub and no row sees another's files. The `_data` functions run before init(), when there
// is no hub yet: they may only describe rows, and whatever needs a running hub is looked up in the
// test itself. A new hub already holds some files, which is why the tests list what is stored
// before and after a request instead of expecting nothing.
class DevhubUploadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        HubOptions options;
        options.requestLimit = kRequestLimit;
        // The hub gets a folder inside the temporary one, not the temporary folder itself, so that
        // a file written outside the data folder can be noticed by uploadNamesAreMadeSafe().
        m_hub = std::make_unique<InProcessHub>(m_data->filePath(QStringLiteral("hub")), options);
        QVERIFY(m_hub->isServing());
    }

    void cleanup() {
        // The hub goes first, since destroying the QTemporaryDir deletes the folder the hub is
        // working in.
        m_hub.reset();
        m_data.reset();
        // Replaced here and not in init(): the first test uses the object made by the member's
        // initializer, and later ones use the object left by this line.
        m_local = std::make_unique<LocalFiles>();
    }

    // Each part is on disk before the body has ended; an upload cut off keeps nothing.
    void partsReachTheDiskAsTheyArrive_data() {
        QTest::addColumn<bool>("completed");
        QTest::newRow("the upload completes") << true;
        QTest::newRow("the connection breaks off") << false;
    }
    // The body is sent in two pieces with a pause between them. During the pause the first part
    // must already be readable in the hub's work folder, which a hub that gathers the whole body
    // before writing would fail.
    void partsReachTheDiskAsTheyArrive() {
        QFETCH(bool, completed);
        ApiService ana = signedIn(m_hub->baseUrl(), kAna);
        const QStringList storedBefore = storedFiles(*m_hub);
        const QJsonArray mineBefore = myFiles(ana);
        const QByteArray first = patterned(1024 * 1024, 1);
        const QByteArray second = patterned(1024 * 1024, 2);
        const QByteArray body = multipartBody(
            kBoundary, {{"files", "first.bin", first}, {"files", "second.bin", second}});
        // The cut falls 512 KiB into the second file, so the first part has ended, boundary
        // included, while the request as a whole has not. The search cannot stop early inside the
        // first file, whose bytes come from another seed.
        const qsizetype half = body.indexOf(second) + second.size() / 2;

        RawConnection connection;
        QVERIFY(connection.open(QUrl(m_hub->baseUrl())));
        // The header announces the full body size although only the first piece follows, which
        // keeps the hub waiting for the rest.
        QVERIFY(connection.send(
            postHead("/api/files/upload", ana.token()->toUtf8(), multipartHeaders(body.size())) +
            body.left(half)));
        // The hub writes in its own time, so partOnDisk() is asked again until the bytes match.
        // Until the part exists it yields an empty array, which just counts as not there yet.
        QTRY_COMPARE_WITH_TIMEOUT(partOnDisk(0), first, 60'000);
        if (!completed) {
            connection.close();
            // The hub learns of the broken connection some time after close(). Waiting until it
            // has finished the request with 400 keeps the checks below from looking before it has
            // tidied up.
            QVERIFY(m_hub->waitForRequest(QStringLiteral("POST /api/files/upload 400")));
            QCOMPARE(storedFiles(*m_hub), storedBefore);
            QCOMPARE(workEntries(*m_hub), QStringList{});
            QCOMPARE(myFiles(ana), mineBefore);
            return;
        }
        // Starts at exactly the byte where left(half) stopped, so the two pieces join without a
        // gap or an overlap.
        QVERIFY(connection.send(body.mid(half)));
        const RawAnswer answer = connection.answer();
        QCOMPARE(answer.status, 201);
        const QJsonArray files =
            QJsonDocument::fromJson(answer.body)[QStringLiteral("files")].toArray();
        QCOMPARE(namesOf(files),
                 (QStringList{QStringLiteral("first.bin"), QStringLiteral("second.bin")}));
        // The second file crossed the pause, so its download also proves that the two halves were
        // joined properly.
        QCOMPARE(downloaded(*m_hub, ana, files[0].toObject()), first);
        QCOMPARE(downloaded(*m_hub, ana, files[1].toObject()), second);
        // The work folder must be empty after success too, once the parts have become stored
        // files.
        QCOMPARE(workEntries(*m_hub), QStringList{});
    }

    // Uploads the hub turns down; none of them leaves a file behind.
    void uploadRefusals_data() {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QByteArray json = R"({"files": []})";
        QTest::newRow("a JSON body")
            << QByteArray("Content-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(json.size()) + "\r\n")
            << json << 400 << "Send the files as multipart/form-data";
        const QByteArray other = multipartBody(kBoundary, {{"other", "a.txt", "text"}});
        QTest::newRow("no part named files")
            << multipartHeaders(other.size()) << other << 400 << "No files were uploaded";
        // The length header is computed after the cut, so the HTTP request is complete and only
        // the multipart ending is missing. With the original length the hub would wait for four
        // more bytes instead of answering.
        const QByteArray unended =
            multipartBody(kBoundary, {{"files", "a.txt", "text"}}).chopped(4);
        QTest::newRow("no closing boundary")
            << multipartHeaders(unended.size()) << unended << 400 << "No files were uploaded";
        // The body is well formed; only the header fails to say which boundary separates its
        // parts.
        const QByteArray plain = multipartBody(kBoundary, {{"files", "a.txt", "text"}});
        QTest::newRow("no boundary in the type")
            << QByteArray("Content-Type: multipart/form-data\r\nContent-Length: " +
                          QByteArray::number(plain.size()) + "\r\n")
            << plain << 400 << "No files were uploaded";
        // The files hold 2 MiB and 2 MiB + 1 byte: each is under the 4 MiB limit alone, but
        // together they exceed it by one byte even before boundaries and part headers are counted.
        // The limit therefore has to apply to the request, not to a single file.
        const QByteArray large =
            multipartBody(kBoundary, {{"files", "a.bin", patterned(kRequestLimit / 2, 3)},
                                      {"files", "b.bin", patterned(kRequestLimit / 2 + 1, 4)}});
        QTest::newRow("over the limit")
            << multipartHeaders(large.size()) << large << 413 << "The upload is too large";
        // Without a Content-Length the hub cannot refuse from the headers and has to count the
        // bytes as they come in.
        QTest::newRow("over the limit, in chunks")
            << QByteArray("Content-Type: multipart/form-data; boundary=" + kBoundary +
                          "\r\nTransfer-Encoding: chunked\r\n")
            << chunked(large) << 413 << "The upload is too large";
    }
    void uploadRefusals() {
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        ApiService ana = signedIn(m_hub->baseUrl(), kAna);
        const QStringList storedBefore = storedFiles(*m_hub);
        // A raw connection sends the headers exactly as the row gives them, including a multipart
        // type without its boundary.
        RawConnection connection;
        QVERIFY(connection.open(QUrl(m_hub->baseUrl())));
        QVERIFY(
            connection.send(postHead("/api/files/upload", ana.token()->toUtf8(), headers) + body));
        const RawAnswer answer = connection.answer();
        QCOMPARE(answer.status, status);
        QCOMPARE(QJsonDocument::fromJson(answer.body)[QStringLiteral("error")].toString(), error);
        // Some rows carry a readable file part before the fault, so both the stored files and the
        // work folder are checked for leftovers.
        QCOMPARE(storedFiles(*m_hub), storedBefore);
        QCOMPARE(workEntries(*m_hub), QStringList{});
    }

    // A `folderId` text field before the files files them in that folder of the sender's.
    void uploadFilesIntoTheNamedFolder_data() {
        // Folder ids exist only once the hub runs, so two of the rows carry a marker that the test
        // swaps for a real id.
        QTest::addColumn<QString>("folder"); // "own", "Ben's", or the field's text
        QTest::addColumn<QString>("error");  // empty when the upload is taken
        QTest::newRow("one of the sender's folders") << "own"
                                                     << "";
        QTest::newRow("another member's folder") << "Ben's"
                                                 << "Folder not found";
        QTest::newRow("no number") << "seven"
                                   << "folderId must be a whole number";
        // All digits, so that the length is the reason for the refusal and not the "whole number"
        // rule of the row above.
        QTest::newRow("a field too long")
            << QString(2000, QLatin1Char('7')) << "A form field is too long";
    }
    void uploadFilesIntoTheNamedFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, error);
        ApiService ana = signedIn(m_hub->baseUrl(), kAna);
        ApiService ben = signedIn(m_hub->baseUrl(), kBen);
        // Relies on the member having at least one folder from the start, as first() may not be
        // called on an empty array.
        const auto firstFolderOf = [](ApiService& member) {
            const QJsonArray tree = call(member.get(QStringLiteral("/api/folders/tree")))
                                        .value(QStringLiteral("folders"))
                                        .toArray();
            return QString::number(tree.first()[QStringLiteral("id")].toInteger());
        };
        const QString field = folder == "own"     ? firstFolderOf(ana)
                              : folder == "Ben's" ? firstFolderOf(ben)
                                                  : folder;
        // Listed before the upload is created, so that nothing the upload writes can slip into the
        // list used for comparison.
        const QStringList storedBefore = storedFiles(*m_hub);
        ApiService::UploadOptions options;
        options.fields = {{QStringLiteral("folderId"), field}};
        QCoro::Task<QJsonObject> upload =
            ana.uploadFiles(QStringLiteral("/api/files/upload"),
                            {writeLocal(QStringLiteral("filed.txt"), "filed\n")}, options);
        // The task can be awaited once only, so it is moved either into refusal() here or into
        // call() below, never both.
        if (!error.isEmpty()) {
            QCOMPARE(refusal(std::move(upload)), error);
            QCOMPARE(storedFiles(*m_hub), storedBefore);
            QCOMPARE(workEntries(*m_hub), QStringList{});
            return;
        }
        const QJsonObject file = call(std::move(upload))[QStringLiteral("files")][0].toObject();
        QCOMPARE(QString::number(file[QStringLiteral("folder_id")].toInteger()), field);
        // The answer could name the right folder without the file being filed there, so the
        // folder's own listing must show the same id.
        const QJsonArray contents =
            call(ana.get(QStringLiteral("/api/folders/%1/contents").arg(field)))
                .value(QStringLiteral("files"))
                .toArray();
        QCOMPARE(named(contents, QStringLiteral("filed.txt"))[QStringLiteral("id")],
                 file[QStringLiteral("id")]);
        QCOMPARE(downloaded(*m_hub, ana, file), QByteArray("filed\n"));
    }

    // A file name is a label: whatever it holds, the file is stored under a generated name
    // inside the data folder, and the label loses its folders, drive and control characters.
    void uploadNamesAreMadeSafe_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("stored");
        QTest::newRow("climbing out") << QByteArray("../../escape.txt") << "escape.txt";
        QTest::newRow("an absolute path") << QByteArray("/etc/passwd") << "passwd";
        QTest::newRow("a Windows path") << QByteArray("C:\\Windows\\win.ini") << "win.ini";
        QTest::newRow("a drive") << QByteArray("D:notes.txt") << "notes.txt";
        QTest::newRow("a drive alone") << QByteArray("D:") << "unnamed";
        QTest::newRow("a parent folder alone") << QByteArray("..") << "unnamed";
        // The length is given because the constructor would otherwise stop at the NUL and send
        // just "nul". The 12 bytes are "nul", the NUL and "byte.txt".
        QTest::newRow("NUL") << QByteArray("nul\0byte.txt", 12) << "nulbyte.txt";
        // Only the tab, the escape and the delete byte go. The "[31m" after the escape is
        // printable text and stays.
        QTest::newRow("control characters")
            << QByteArray("tab\tescape\x1b[31m del\x7f.txt") << "tabescape[31m del.txt";
        // The label is held to 255 bytes and keeps its extension: 296 + 4 bytes come in, 251 + 4
        // remain.
        QTest::newRow("300 bytes") << QByteArray(296, 'a') + ".pdf"
                                   << QString(251, QLatin1Char('a')) + QStringLiteral(".pdf");
        // The limit counts UTF-8 bytes, not letters, and no letter is split: 125 x 2 + 4 = 254,
        // while one more letter would make 256.
        QTest::newRow("300 bytes of two-byte letters")
            << QString(148, QChar(0xe9)).toUtf8() + ".pdf"
            << QString(125, QChar(0xe9)) + QStringLiteral(".pdf");
        // Each emoji takes four bytes, so 62 x 4 + 4 = 252 fits and a 63rd would reach 256. In the
        // QString it is a surrogate pair, which must not be halved either.
        QTest::newRow("300 bytes of emoji")
            << QStringLiteral("\U0001F4C4").repeated(74).toUtf8() + ".pdf"
            << QStringLiteral("\U0001F4C4").repeated(62) + QStringLiteral(".pdf");
    }
    void uploadNamesAreMadeSafe() {
        QFETCH(QByteArray, sent);
        QFETCH(QString, stored);
        ApiService ana = signedIn(m_hub->baseUrl(), kAna);
        // The entries around and inside the data folder are noted first; a name that was followed
        // as a path would add one to either list.
        const QStringList around =
            QDir(m_data->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList inside =
            QDir(m_hub->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // The request is built by hand because names such as these, with slashes or a NUL, could
        // not belong to a local file given to uploadFiles().
        const RawAnswer answer =
            rawRequest({"POST", m_hub->baseUrl() + QStringLiteral("/api/files/upload"),
                        "Bearer " + ana.token()->toUtf8(),
                        multipartBody(kBoundary, {{"files", sent, "bytes"}}),
                        "multipart/form-data; boundary=" + kBoundary});
        QCOMPARE(answer.status, 201);
        const QJsonObject file =
            QJsonDocument::fromJson(answer.body)[QStringLiteral("files")][0].toObject();
        QCOMPARE(file[QStringLiteral("filename")].toString(), stored);
        QCOMPARE(named(myFiles(ana), stored)[QStringLiteral("id")], file[QStringLiteral("id")]);
        QCOMPARE(downloaded(*m_hub, ana, file), QByteArray("bytes"));

        QCOMPARE(QDir(m_data->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), around);
        QCOMPARE(QDir(m_hub->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), inside);
        // Checked for all stored files, not just the new one, so no name sent by a client may
        // appear on disk.
        static const QRegularExpression generated(QStringLiteral("^[0-9a-f]{32}$"));
        for (const QString& name : storedFiles(*m_hub))
            QVERIFY2(generated.match(name).hasMatch(), qPrintable(name));
        QCOMPARE(workEntries(*m_hub), QStringList{});
    }

    // Names with quotes, wildcards and SQL are stored, listed and found as typed.
    void typedNamesAreKept() {
        ApiService ana = signedIn(m_hub->baseUrl(), kAna);
        // These are also written as real local files, so they may hold only characters that the
        // file system running the test accepts in a name.
        const QStringList files{QStringLiteral("it's \"quoted\".txt"),
                                QStringLiteral("100% _done_.txt"),
                                QStringLiteral("Robert'); DROP TABLE files;--.txt")};
        QStringList local;
        // Each file contains its own name, so a download that returns another file's bytes is
        // caught below.
        for (const QString& name : files)
            local << writeLocal(name, name.toUtf8());
        QCOMPARE(namesOf(call(ana.uploadFiles(QStringLiteral("/api/files/upload"),
                                              local))[QStringLiteral("files")]
                             .toArray()),
                 files);
        const QJsonArray mine = myFiles(ana);
        for (const QString& name : files)
            QCOMPARE(downloaded(*m_hub, ana, named(mine, name)), name.toUtf8());

        // Folder names go out as JSON and never touch the local disk, so a backslash is possible
        // here.
        const QStringList folders{QStringLiteral("\"Q4\" 100%_final"),
                                  QStringLiteral("x' OR '1'='1"),
                                  QStringLiteral("a\\b; DELETE FROM folders")};
        for (const QString& name : folders)
            QCOMPARE(call(ana.post(
                         QStringLiteral("/api/folders"),
                         QJsonObject{{QStringLiteral("name"),
                                      name}}))[QStringLiteral("folder")][QStringLiteral("name")]
                         .toString(),
                     name);
        const QStringList tree = namesOf(
            call(ana.get(QStringLiteral("/api/folders/tree")))[QStringLiteral("folders")].toArray(),
            QStringLiteral("name"));
        for (const QString& name : folders)
            QVERIFY2(tree.contains(name), qPrintable(name));

        // In an SQL LIKE pattern "_" stands for any one character, so a search that failed to
        // escape it would return every file. The folders made above contain these characters too
        // and must not turn up among the results.
        for (const auto& [query, found] :
             {std::pair{QStringLiteral("100%"), QStringList{files[1]}},
              std::pair{QStringLiteral("_"), QStringList{files[1]}},
              std::pair{QStringLiteral("'"), QStringList{files[0], files[2]}}}) {
            QStringList results = namesOf(call(ana.get(
                QStringLiteral("/api/files/search"),
                ApiService::Query{{QStringLiteral("q"), query}}))[QStringLiteral("results")]
                                              .toArray());
            // Both lists are sorted because the order of the results is not what is being tested.
            results.sort();
            QStringList expected = found;
            expected.sort();
            QCOMPARE(results, expected);
        }
    }

    // A request whose records cannot all be written keeps none of the files it stored.
    void failedRecordKeepsNoStoredFile_data() {
        // The text is placed right after "INSERT ON" in the trigger below, so it must be a table
        // name followed by an optional WHEN condition.
        QTest::addColumn<QString>("failingInsert"); // a table, and which of its rows fails
        QTest::addColumn<bool>("upload");           // else a send by Office ID
        // The first file's record is let through, so the hub has to take back work that had
        // already succeeded.
        QTest::newRow("upload, at its second file")
            << "files WHEN NEW.filename = 'second.txt'" << true;
        QTest::newRow("send, at the recipient's notification")
            << "notifications WHEN NEW.type = 'file_received'" << false;
    }
    void failedRecordKeepsNoStoredFile() {
        QFETCH(QString, failingInsert);
        QFETCH(bool, upload);
        // A trigger is part of the database file, so one created through this separate,
        // short-lived connection also binds the hub's own. ABORT undoes just the failing statement
        // and leaves earlier ones in the transaction standing, so the hub must undo those itself.
        Database(QDir(m_hub->dataDir()).filePath(QStringLiteral("hub.sqlite3")))
            .execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(failingInsert)
                         .toUtf8()
                         .constData());
        ApiService ana = signedIn(m_hub->baseUrl(), kAna);
        ApiService ben = signedIn(m_hub->baseUrl(), kBen);
        const QStringList storedBefore = storedFiles(*m_hub);
        const QJsonArray anasBefore = myFiles(ana);
        const QJsonArray bensBefore = myFiles(ben);

        if (upload) {
            const QStringList local{writeLocal(QStringLiteral("first.txt"), "first\n"),
                                    writeLocal(QStringLiteral("second.txt"), "second\n")};
            // The client gets a general message; the trigger's own text, "refused", does not reach
            // it.
            QCOMPARE(refusal(ana.uploadFiles(QStringLiteral("/api/files/upload"), local)),
                     QStringLiteral("Internal error"));
        } else {
            // Relies on Ana owning a "Notes.txt" in a new hub.
            QCOMPARE(refusal(ana.post(QStringLiteral("/api/files/send-by-office-id"),
                                      QJsonObject{{QStringLiteral("fileId"),
                                                   named(anasBefore, QStringLiteral("Notes.txt"))
                                                       .value(QStringLiteral("id"))},
                                                  {QStringLiteral("targetOfficeId"),
                                                   QStringLiteral("OFC-100003")}})),
                     QStringLiteral("Internal error"));
        }
        // The disk and the records are compared separately: a file without a record would show in
        // the first check, and a record without a file in the other two.
        QCOMPARE(storedFiles(*m_hub), storedBefore);
        QCOMPARE(myFiles(ana), anasBefore);
        QCOMPARE(myFiles(ben), bensBefore);
    }

private:
    // The bytes of the `index`th part of the upload under way, as far as they are on disk.
    [[nodiscard]] QByteArray partOnDisk(int index) const {
        // Takes the first match, so it suits tests with a single upload under way. The slash and
        // the match at the end of the path keep part 1 from being confused with part 11.
        for (const QString& entry : workEntries(*m_hub)) {
            if (entry.endsWith(QStringLiteral("/part-%1").arg(index))) {
                QFile part(QDir(m_hub->dataDir()).filePath(QStringLiteral("work/") + entry));
                // A part that cannot be opened gives an empty array, like one that does not exist,
                // so a polling caller simply tries again.
                return part.open(QIODevice::ReadOnly) ? part.readAll() : QByteArray();
            }
        }
        return {};
    }

    [[nodiscard]] QString writeLocal(const QString& name, const QByteArray& bytes) {
        return m_local->write(name, bytes);
    }

    // Members are destroyed in reverse order, so the hub, declared last, goes before the folder it
    // uses even if cleanup() has not run.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<LocalFiles> m_local = std::make_unique<LocalFiles>();
    std::unique_ptr<InProcessHub> m_hub;
};

// Runs the tests under QCoreApplication, so no display is needed. The .moc file is included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(DevhubUploadTest)
#include "devhub_upload_test.moc"
