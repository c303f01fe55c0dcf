// What the development hub keeps when things go wrong around it: a disk that fills up, and a
// download of a PDF result cut off half way. The hub runs inside the test
// (support/in_process_hub.h); the full disk is a small tmpfs that the test mounts.

#include "disk.h"
#include "hub_folders.h"
#include "support/hub_calls.h"
#include "support/in_process_hub.h"
#include "support/pdf_samples.h"
#include "support/raw_connection.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sched.h>
#include <sys/mount.h>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const QString kDiskFull = QStringLiteral("The hub's disk is full");

// Whether this process has mounts of its own, which go with it however it ends (main()).
bool g_privateMounts = false;

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A tmpfs of its own, mounted for the object's life, and a file that fills it up.
class SmallDisk {
public:
    explicit SmallDisk(qint64 size) {
        const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0700";
        if (!g_privateMounts)
            m_error = QStringLiteral("no mount namespace of the test's own; the full-disk cases "
                                     "need root");
        else if (!m_mountPoint.isValid())
            m_error = QStringLiteral("no folder to mount a disk on");
        else if (::mount("tarnel-test", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs",
                         MS_NOSUID | MS_NODEV, options.constData()) != 0)
            m_error = QStringLiteral("cannot mount a tmpfs (%1); the full-disk cases need root")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk() {
        if (m_error.isEmpty())
            ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Why it could not be mounted; empty once it is.
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString filePath(const QString& name) const {
        return m_mountPoint.filePath(name);
    }
    [[nodiscard]] qint64 freeBytes() const {
        return static_cast<qint64>(disk::freeBytes(m_mountPoint.path()).value_or(0));
    }

    // Fills the disk until `left` bytes are free; with 0, until a write finds no room at all.
    [[nodiscard]] bool fill(qint64 left) {
        disk::NewFile filler;
        if (filler.create(filePath(QStringLiteral("filler"))) != disk::Outcome::Done)
            return false;
        const QByteArray chunk(64 * 1024, 'f');
        qint64 toWrite = left > 0 ? freeBytes() - left : std::numeric_limits<qint64>::max();
        disk::Outcome written = disk::Outcome::Done;
        while (toWrite > 0 && written == disk::Outcome::Done) {
            const qint64 size = std::min<qint64>(chunk.size(), toWrite);
            written = filler.write(chunk.constData(), static_cast<std::size_t>(size));
            toWrite -= size;
        }
        const disk::Outcome finished = filler.finish(disk::NewFile::Sync::None);
        const bool filled =
            left > 0 ? written == disk::Outcome::Done
                     : written == disk::Outcome::NoSpace || finished == disk::Outcome::NoSpace;
        return filled && freeBytes() == left;
    }
    void empty() { QFile::remove(filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_mountPoint;
    QString m_error;
};

} // namespace

class DevhubDurabilityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        m_hub.reset();
        m_disk.reset();
        m_data.reset();
        m_local = std::make_unique<LocalFiles>();
    }

    // Writes that find the disk full are refused with 507, leave everything as it was, and go
    // through once there is room again. With a little room left, the request passes the hub's
    // check and runs into the full disk while it writes.
    void writesOnAFullDiskAreRefused_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<qint64>("roomLeft");
        QTest::newRow("upload") << "upload" << qint64{0};
        QTest::newRow("folder") << "folder" << qint64{0};
        QTest::newRow("share") << "share" << qint64{0};
        QTest::newRow("send by Office ID") << "send" << qint64{0};
        QTest::newRow("PDF merge") << "merge" << qint64{0};
        QTest::newRow("upload larger than the room left") << "upload" << 2 * kMiB;
        QTest::newRow("send larger than the room left") << "send" << 2 * kMiB;
    }
    void writesOnAFullDiskAreRefused() {
        QFETCH(QString, request);
        QFETCH(qint64, roomLeft);
        if (!startOnSmallDisk())
            QSKIP(qPrintable(m_disk->error()));
        ApiService ana = signedIn(m_hub->baseUrl(), kAna);
        ApiService ben = signedIn(m_hub->baseUrl(), kBen);
        // Larger than the room left in the rows that leave some.
        const QByteArray large = randomBytes(3 * kMiB, 1);
        const QJsonObject stored =
            call(ana.uploadFiles(QStringLiteral("/api/files/upload"),
                                 {writeLocal(QStringLiteral("large.bin"), large)}))
                .value(QStringLiteral("files"))
                .toArray()
                .first()
                .toObject();
        const auto state = [&] {
            return QJsonArray{myFiles(ana),
                              myFiles(ben),
                              folderTree(ana),
                              call(ben.get(QStringLiteral("/api/notifications"))),
                              QJsonArray::fromStringList(storedFiles(*m_hub)),
                              QJsonArray::fromStringList(workEntries(*m_hub))};
        };
        const QJsonArray before = state();

        QVERIFY(m_disk->fill(roomLeft));
        QCOMPARE(refusal(send(request, ana, stored)), kDiskFull);
        QCOMPARE(state(), before);
        QCOMPARE(downloaded(*m_hub, ana, stored), large);

        m_disk->empty();
        QCOMPARE(refusal(send(request, ana, stored)), QStringLiteral("(accepted)"));
    }

    // With no byte free, a delete, a sign-in (a member's first one too) and every read still
    // work; once there is room again, uploads do too, and nothing acknowledged before is lost.
    void deletesSignInsAndReadsWorkOnAFullDisk() {
        if (!startOnSmallDisk())
            QSKIP(qPrintable(m_disk->error()));
        ApiService ana = signedIn(m_hub->baseUrl(), kAna);
        std::map<QString, QByteArray> kept;
        QStringList local;
        for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
            kept[QLatin1String(name)] = randomBytes(kMiB, static_cast<quint32>(name[0]));
            local << writeLocal(QLatin1String(name), kept[QLatin1String(name)]);
        }
        call(ana.uploadFiles(QStringLiteral("/api/files/upload"), local));
        call(ana.post(QStringLiteral("/api/folders"),
                      QJsonObject{{QStringLiteral("name"), QStringLiteral("Kept")}}));
        const QJsonArray tree = folderTree(ana);

        QVERIFY(m_disk->fill(0));
        ApiService again = signedIn(m_hub->baseUrl(), kAna);
        ApiService api = clientOf(m_hub->baseUrl());
        call(api.post(QStringLiteral("/api/auth/set-password"),
                      credentials(kChenCode, QStringLiteral("chen-pass"))));
        ApiService chen = signedIn(m_hub->baseUrl(), {kChenCode, QStringLiteral("chen-pass")});
        QCOMPARE(m_disk->freeBytes(), 0);
        for (ApiService* member : {&again, &chen}) {
            call(member->get(QStringLiteral("/api/files/my")));
            call(member->get(QStringLiteral("/api/files/shared-with-me")));
            call(member->get(QStringLiteral("/api/notifications")));
            call(member->get(QStringLiteral("/api/files/search"),
                             ApiService::Query{{QStringLiteral("q"), QStringLiteral("a")}}));
        }
        QCOMPARE(folderTree(again), tree);
        QCOMPARE(kept, contents(again, kept));

        const qsizetype storedBefore = storedFiles(*m_hub).size();
        const QJsonObject doomed = named(myFiles(again), QStringLiteral("b.bin"));
        call(again.deleteRequest(
            QStringLiteral("/api/files/%1").arg(doomed[QStringLiteral("id")].toInteger())));
        kept.erase(QStringLiteral("b.bin"));
        QVERIFY(named(myFiles(again), QStringLiteral("b.bin")).isEmpty());
        QCOMPARE(storedFiles(*m_hub).size(), storedBefore - 1);
        QCOMPARE(kept, contents(again, kept));

        m_disk->empty();
        const QByteArray later = randomBytes(kMiB, 4);
        call(again.uploadFiles(QStringLiteral("/api/files/upload"),
                               {writeLocal(QStringLiteral("d.bin"), later)}));
        kept[QStringLiteral("d.bin")] = later;
        QCOMPARE(kept, contents(ana, kept));
        QVERIFY(named(myFiles(ana), QStringLiteral("b.bin")).isEmpty());
        QCOMPARE(folderTree(ana), tree);
    }

    // A download of a PDF result that breaks off leaves the result to be fetched again; one that
    // went out whole spends it. The result is larger than what the connection can hold in
    // flight, so that the hub is still sending when the connection goes.
    void aCutDownloadCanBeFetchedAgain() {
        m_data = std::make_unique<QTemporaryDir>();
        m_hub = std::make_unique<InProcessHub>(m_data->filePath(QStringLiteral("hub")));
        QVERIFY(m_hub->isServing());
        ApiService ana = signedIn(m_hub->baseUrl(), kAna);
        const QByteArray result = randomBytes(16 * kMiB, 5);
        const QString produced = QDir(m_hub->store().workDir()).filePath(QStringLiteral("result"));
        QCOMPARE(disk::writeFile(produced, result), disk::Outcome::Done);
        const QString token = m_hub->store().issueDownload(
            m_hub->store().callerForToken(*ana.token()), produced, QStringLiteral("big.pdf"));
        const QString path = QStringLiteral("/api/pdf/download/") + token;

        for (int cut = 0; cut < 2; ++cut) {
            RawConnection connection;
            QVERIFY(connection.open(QUrl(m_hub->baseUrl())));
            QVERIFY(connection.send("GET " + path.toUtf8() +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                    ana.token()->toUtf8() + "\r\n\r\n"));
            connection.close();
            QVERIFY(m_hub->waitForRequest(QStringLiteral("GET /api/pdf/download/*** 200")));
        }
        const RawAnswer whole = rawGet(m_hub->baseUrl() + path, *ana.token());
        QCOMPARE(whole.status, 200);
        QVERIFY(whole.body == result);
        QCOMPARE(rawGet(m_hub->baseUrl() + path, *ana.token()).status, 404);
        QCOMPARE(filesIn(QDir(m_hub->dataDir()).filePath(QStringLiteral("results"))),
                 QStringList{});
    }

private:
    // A hub whose data folder is on a small disk of its own; false when none can be mounted.
    [[nodiscard]] bool startOnSmallDisk() {
        m_disk = std::make_unique<SmallDisk>(32 * kMiB);
        if (!m_disk->error().isEmpty())
            return false;
        m_hub = std::make_unique<InProcessHub>(m_disk->filePath(QStringLiteral("hub")));
        if (!m_hub->isServing())
            qFatal("the hub did not start on the small disk");
        return true;
    }

    // The request of a row of writesOnAFullDiskAreRefused, by Ana; `stored` is a file of hers.
    [[nodiscard]] QCoro::Task<QJsonObject> send(const QString& request, ApiService& ana,
                                                const QJsonObject& stored) {
        if (request == QStringLiteral("upload"))
            return ana.uploadFiles(
                QStringLiteral("/api/files/upload"),
                {writeLocal(QStringLiteral("new.bin"), randomBytes(3 * kMiB, 2))});
        if (request == QStringLiteral("folder"))
            return ana.post(QStringLiteral("/api/folders"),
                            QJsonObject{{QStringLiteral("name"), QStringLiteral("New")}});
        if (request == QStringLiteral("share"))
            return ana.post(
                QStringLiteral("/api/files/share"),
                QJsonObject{
                    {QStringLiteral("fileId"), stored[QStringLiteral("id")]},
                    {QStringLiteral("targetUserId"), userId(ana, QStringLiteral("Ben Okafor"))},
                    {QStringLiteral("permissionType"), QStringLiteral("view")}});
        if (request == QStringLiteral("send"))
            return ana.post(
                QStringLiteral("/api/files/send-by-office-id"),
                QJsonObject{{QStringLiteral("fileId"), stored[QStringLiteral("id")]},
                            {QStringLiteral("targetOfficeId"), QStringLiteral("OFC-100003")}});
        const QString pdf =
            writeLocal(QStringLiteral("page.pdf"), pdf_samples::make({QSize(200, 200)}));
        return ana.uploadFiles(QStringLiteral("/api/pdf/merge"), {pdf, pdf});
    }

    [[nodiscard]] static qint64 userId(ApiService& api, const QString& displayName) {
        const QJsonArray users =
            call(api.get(QStringLiteral("/api/admin/users")))[QStringLiteral("users")].toArray();
        return named(users, displayName, QStringLiteral("display_name"))[QStringLiteral("id")]
            .toInteger();
    }

    [[nodiscard]] static QJsonArray folderTree(ApiService& api) {
        return call(api.get(QStringLiteral("/api/folders/tree")))[QStringLiteral("folders")]
            .toArray();
    }

    // The bytes that `api`'s files of these names hold, by name; a missing file is left out.
    [[nodiscard]] std::map<QString, QByteArray>
    contents(ApiService& api, const std::map<QString, QByteArray>& names) const {
        const QJsonArray mine = myFiles(api);
        std::map<QString, QByteArray> found;
        for (const auto& [name, bytes] : names) {
            const QJsonObject file = named(mine, name);
            if (!file.isEmpty())
                found[name] = downloaded(*m_hub, api, file);
        }
        return found;
    }

    [[nodiscard]] QString writeLocal(const QString& name, const QByteArray& bytes) {
        return m_local->write(name, bytes);
    }

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<SmallDisk> m_disk;
    std::unique_ptr<LocalFiles> m_local = std::make_unique<LocalFiles>();
    std::unique_ptr<InProcessHub> m_hub;
};

int main(int argc, char** argv) {
    // Before any thread starts: a mount namespace of this process's own, where the small disks
    // are mounted, so that a test that crashes leaves none behind.
    g_privateMounts = ::unshare(CLONE_NEWNS) == 0 &&
                      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    DevhubDurabilityTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "devhub_durability_test.moc"
