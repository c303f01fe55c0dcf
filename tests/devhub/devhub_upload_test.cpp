// How the development hub takes files in: what it stores, under which names, and what it leaves
// behind when a request fails. The hub runs inside the test (in_process_hub.h).

#include "database.h"
#include "hub_calls.h"
#include "in_process_hub.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class DevhubUploadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        m_hub = std::make_unique<InProcessHub>(m_data->filePath(QStringLiteral("hub")));
        QVERIFY(m_hub->isServing());
    }

    void cleanup() {
        m_hub.reset();
        m_data.reset();
        m_local = std::make_unique<LocalFiles>();
    }

    // A request whose records cannot all be written keeps none of the files it stored.
    void failedRecordKeepsNoStoredFile_data() {
        QTest::addColumn<QString>("failingInsert"); // a table, and which of its rows fails
        QTest::addColumn<bool>("upload");           // else a send by Office ID
        QTest::newRow("upload, at its second file")
            << "files WHEN NEW.filename = 'second.txt'" << true;
        QTest::newRow("send, at the recipient's notification")
            << "notifications WHEN NEW.type = 'file_received'" << false;
    }
    void failedRecordKeepsNoStoredFile() {
        QFETCH(QString, failingInsert);
        QFETCH(bool, upload);
        Database(QDir(m_hub->dataDir()).filePath(QStringLiteral("hub.sqlite3")))
            .execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(failingInsert)
                         .toUtf8()
                         .constData());
        ApiService ana = signedIn(m_hub->baseUrl(), kAna);
        ApiService ben = signedIn(m_hub->baseUrl(), kBen);
        const QStringList storedBefore = storedFiles();
        const QJsonArray anasBefore = myFiles(ana);
        const QJsonArray bensBefore = myFiles(ben);

        if (upload) {
            const QStringList local{writeLocal(QStringLiteral("first.txt"), "first\n"),
                                    writeLocal(QStringLiteral("second.txt"), "second\n")};
            QCOMPARE(refusal(ana.uploadFiles(QStringLiteral("/api/files/upload"), local)),
                     QStringLiteral("Internal error"));
        } else {
            QCOMPARE(refusal(ana.post(QStringLiteral("/api/files/send-by-office-id"),
                                      QJsonObject{{QStringLiteral("fileId"),
                                                   named(anasBefore, QStringLiteral("Notes.txt"))
                                                       .value(QStringLiteral("id"))},
                                                  {QStringLiteral("targetOfficeId"),
                                                   QStringLiteral("OFC-100003")}})),
                     QStringLiteral("Internal error"));
        }
        QCOMPARE(storedFiles(), storedBefore);
        QCOMPARE(myFiles(ana), anasBefore);
        QCOMPARE(myFiles(ben), bensBefore);
    }

private:
    [[nodiscard]] QStringList storedFiles() const {
        return filesIn(QDir(m_hub->dataDir()).filePath(QStringLiteral("files")));
    }

    [[nodiscard]] QString writeLocal(const QString& name, const QByteArray& bytes) {
        return m_local->write(name, bytes);
    }

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<LocalFiles> m_local = std::make_unique<LocalFiles>();
    std::unique_ptr<InProcessHub> m_hub;
};

QTEST_GUILESS_MAIN(DevhubUploadTest)
#include "devhub_upload_test.moc"
