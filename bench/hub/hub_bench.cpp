// The development hub, in a fresh data folder of its own:
//   - hub upload: its peak resident memory while it receives an upload of 1 GiB (sent by curl),
//     beside its idle memory;
//   - hub listing: its answer to GET /api/files/my for a member with 100,000 files (fetched by
//     curl), beside serialising the same rows with QJsonDocument alone.
// Each row is the median (listing) or the largest (memory) of the rounds after one warm-up round.
//
//   hub_bench [upload MiB] [files]

#include "bench_row.h"
#include "curl.h"
#include "process_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <string>

namespace {

// The demo office's member whose files are listed; her seeded sign-in.
const QString kInviteCode = QStringLiteral("VELTO-ANA234");
const QString kPassword = QStringLiteral("ana-demo");

// Runs the hub as a child process for as long as the object lives. The constructor blocks until
// the hub has announced its address or stops producing output, and reports failure only by leaving
// `baseUrl()` empty, so check that before using the other methods.
class DevHub {
public:
    explicit DevHub(const QString& dataDir) {
        // Only standard error is passed through; standard output has to stay readable here, since
        // the address is read from it.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(DEVHUB_PATH),
                        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--data"), dataDir, QStringLiteral("--quiet")});
        const QByteArray prefix = "Listening on ";
        // The 30 s apply to each wait for new output, not to the start as a whole. `canReadLine`
        // keeps the loop going when a wait brings nothing new but a complete line is already
        // buffered.
        while (m_process.waitForReadyRead(30000) || m_process.canReadLine()) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith(prefix)) {
                    m_baseUrl = QString::fromLatin1(line.mid(prefix.size()));
                    return;
                }
            }
        }
    }
    ~DevHub() {
        m_process.terminate();
        // The hub gets 10 s to end by itself before it is killed. The last wait collects a killed
        // process and returns at once if it has already ended.
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    [[nodiscard]] const QString& baseUrl() const { return m_baseUrl; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_baseUrl;
};

// Nothing is returned only when `runCurl` gives no run. Output that is not a JSON object becomes
// an empty object, so each caller has to check for the key it needs.
std::optional<QJsonObject> curlJson(const QStringList& arguments) {
    const std::optional<CurlRun> run = runCurl(arguments);
    if (!run)
        return std::nullopt;
    return QJsonDocument::fromJson(run->output).object();
}

std::optional<QString> signIn(const DevHub& hub) {
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("inviteCode"), kInviteCode},
                                                      {QStringLiteral("password"), kPassword}})
                                .toJson(QJsonDocument::Compact);
    // `--data` makes curl send a POST, and would label it as form data without the explicit
    // content type.
    const auto answer =
        curlJson({QStringLiteral("--header"), QStringLiteral("Content-Type: application/json"),
                  QStringLiteral("--data"), QString::fromUtf8(body),
                  hub.baseUrl() + QStringLiteral("/api/auth/login")});
    // No answer, no token in it and a token that is not a string all end up as the empty string,
    // so one test covers them.
    const QString token = answer ? answer->value(QStringLiteral("token")).toString() : QString();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

// Adds `count` files to the member's own, straight into the hub's store: uploading them one by
// one would take long, and the listing reads the records only.
bool addFiles(const QString& dataDir, int count) {
    sqlite3* db = nullptr;
    const QByteArray path =
        QFile::encodeName(QDir(dataDir).filePath(QStringLiteral("hub.sqlite3")));
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed;
        // closing a null one does nothing.
        sqlite3_close(db);
        return false;
    }
    // The hub is running on the same database, so a lock may be held for a moment; wait up to 10 s
    // for it instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    // The recursive part counts i from 1 to `count`, and each i becomes one row owned by the
    // member. Names are numbered and sizes vary but repeat from run to run: i = 1 gives 7919
    // bytes, i = 7000 gives 55,433,000 % 50,000,000 = 5,433,000. The recursion yields i = 1 even
    // for a count of 0, which the check on the number of rows then turns into a failure.
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(count) +
        ") INSERT INTO files (owner_id, folder_id, filename, stored_name, file_size, locked_by, "
        "created_at, updated_at) "
        "SELECT u.id, NULL, printf('Quarterly report %06d - final.pdf', i), "
        "printf('bench-listing-%06d', i), i * 7919 % 50000000, NULL, "
        "'2024-03-01T09:30:00Z', '2024-03-01T09:30:00Z' "
        "FROM n, users u WHERE u.invite_code = '" +
        kInviteCode.toStdString() + "'";
    char* error = nullptr;
    // The statement also succeeds when no user has the invite code, inserting nothing; comparing
    // the number of changed rows catches that.
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK &&
                    sqlite3_changes(db) == count;
    if (error)
        std::fprintf(stderr, "adding files: %s\n", error);
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

// Uploads a sparse file of `mib` MiB with curl, in rounds; the hub's peak resident memory of each
// round against its memory just before. Nothing when an upload failed (413 included).
struct UploadMemory {
    // Both figures come from the same round, the one with the largest rise; `rounds` leaves out
    // the warm-up.
    double idleMiB = 0;
    double peakMiB = 0;
    int rounds = 0;
};
std::optional<UploadMemory> uploadMemory(const DevHub& hub, const QStringList& authorization,
                                         const QString& dir, qint64 mib) {
    QFile big(QDir(dir).filePath(QStringLiteral("upload-%1.bin").arg(mib)));
    if (!big.open(QIODevice::WriteOnly) || !big.resize(mib * 1024 * 1024))
        return std::nullopt;
    big.close();
    UploadMemory result;
    const int rounds = benchRounds(3);
    // Round -1 is the warm-up: it uploads, deletes and prints like the others but is not kept.
    for (int round = -1; round < rounds; ++round) {
        const qint64 idle = ProcessMemory::statusKiB("VmRSS:", hub.pid());
        // VmHWM is a high-water mark that never falls by itself; without the reset, a round would
        // report the highest peak of all rounds before it.
        if (!ProcessMemory::resetPeak(hub.pid()))
            return std::nullopt;
        // Returns once curl has finished, so the peak read next covers the whole upload.
        const auto answer = curlJson(
            authorization + QStringList{QStringLiteral("--form"), "files=@" + big.fileName(),
                                        hub.baseUrl() + QStringLiteral("/api/files/upload")});
        const qint64 peak = ProcessMemory::statusKiB("VmHWM:", hub.pid());
        const QJsonArray files =
            answer ? answer->value(QStringLiteral("files")).toArray() : QJsonArray();
        // One file was sent, so one entry must come back; a failed run or an answer without a
        // "files" array counts as zero.
        if (files.size() != 1)
            return std::nullopt;
        // The stored copy goes at once: rounds of 1 GiB would fill the disk.
        const qint64 id = files.first()[QStringLiteral("id")].toInteger();
        if (!runCurl(authorization +
                     QStringList{QStringLiteral("--request"), QStringLiteral("DELETE"),
                                 hub.baseUrl() + QStringLiteral("/api/files/%1").arg(id)}))
            return std::nullopt;
        std::fprintf(stderr, "hub upload round %d: %lld MiB, idle %.1f MiB, peak %.1f MiB\n", round,
                     mib, double(idle) / 1024, double(peak) / 1024);
        if (round < 0)
            continue;
        ++result.rounds;
        // Rises are compared, not peaks: 15 to 28 MiB (13) replaces 20 to 30 MiB (10) although its
        // peak is lower. The first round is taken whatever its rise, since a rise of zero or less
        // would not beat the initial zeros.
        if (result.rounds == 1 || double(peak - idle) / 1024 > result.peakMiB - result.idleMiB) {
            result.peakMiB = double(peak) / 1024;
            result.idleMiB = double(idle) / 1024;
        }
    }
    big.remove();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 uploadMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 100'000;

    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("tarnel-bench-hub-XXXXXX")));
    const QString dataDir = QDir(dir.path()).filePath(QStringLiteral("data"));
    // Declared after `dir`, so it is destroyed first: the hub has stopped before its data folder
    // is removed.
    DevHub hub(dataDir);
    if (hub.baseUrl().isEmpty()) {
        std::fprintf(stderr, "the development hub did not start\n");
        return 1;
    }
    const std::optional<QString> token = signIn(hub);
    if (!token) {
        std::fprintf(stderr, "cannot sign in to the development hub\n");
        return 1;
    }
    const QStringList authorization{QStringLiteral("--header"),
                                    QStringLiteral("Authorization: Bearer ") + *token};

    // The hub refuses uploads over its limit; its figure is then taken at the largest size it
    // takes, and the row says so.
    std::optional<UploadMemory> upload = uploadMemory(hub, authorization, dir.path(), uploadMiB);
    QString uploadNote = QStringLiteral("%1 MiB").arg(uploadMiB);
    if (!upload) {
        const qint64 smaller = 500;
        std::fprintf(stderr, "the %lld MiB upload failed; measuring %lld MiB\n", uploadMiB,
                     smaller);
        upload = uploadMemory(hub, authorization, dir.path(), smaller);
        uploadNote = QStringLiteral("%1 MiB refused; %2 MiB").arg(uploadMiB).arg(smaller);
    }
    if (!upload)
        return 1;
    printMemoryRow(QStringLiteral("hub upload, memory"), upload->peakMiB, upload->idleMiB, 64,
                   QStringLiteral("%1, peak resident vs idle, largest rise of %2 rounds")
                       .arg(uploadNote)
                       .arg(upload->rounds));

    // Comes after the upload rounds, so their memory figures are taken without these rows in the
    // store, and before the listing, which needs them.
    if (!addFiles(dataDir, count)) {
        std::fprintf(stderr, "cannot add %d files to the hub's store\n", count);
        return 1;
    }
    const QString listingFile = QDir(dir.path()).filePath(QStringLiteral("listing.json"));
    // The body goes to a file, so it can be read and parsed outside the timed transfer.
    const QStringList listing = authorization +
                                QStringList{QStringLiteral("--output"), listingFile,
                                            hub.baseUrl() + QStringLiteral("/api/files/my")} +
                                timeTotalArguments();
    const int rounds = benchRounds(5);
    std::vector<double> hubMs, serialiseMs;
    for (int round = -1; round < rounds; ++round) {
        const std::optional<CurlRun> run = runCurl(listing);
        const std::vector<double> seconds = run ? transferSeconds(*run) : std::vector<double>();
        QFile answer(listingFile);
        // One URL is fetched, so exactly one transfer time is expected; anything else ends the
        // benchmark.
        if (seconds.size() != 1 || !answer.open(QIODevice::ReadOnly))
            return 1;
        const QJsonArray rows =
            QJsonDocument::fromJson(answer.readAll())[QStringLiteral("files")].toArray();
        // More rows than `count` are accepted, as the member may own files besides the ones added
        // here.
        if (rows.size() < count) {
            std::fprintf(stderr, "the hub listed %lld files, fewer than %d\n", qint64(rows.size()),
                         count);
            return 1;
        }
        // Started only after the answer has been parsed, so the baseline holds just the building
        // and writing of the document.
        QElapsedTimer clock;
        clock.start();
        const QByteArray serialised = QJsonDocument(QJsonObject{{QStringLiteral("files"), rows}})
                                          .toJson(QJsonDocument::Compact);
        const double serialise = double(clock.nsecsElapsed()) / 1e6;
        std::fprintf(stderr, "hub listing round %d: hub %.1f ms, QJsonDocument %.1f ms (%.1f MB)\n",
                     round, seconds.front() * 1000, serialise, double(serialised.size()) / 1e6);
        if (round < 0)
            continue;
        hubMs.push_back(seconds.front() * 1000);
        serialiseMs.push_back(serialise);
    }
    const double program = median(hubMs);
    const double baseline = median(serialiseMs);
    printRatioRow(QStringLiteral("hub listing"), program, baseline, QStringLiteral("ms"), 2,
                  QStringLiteral("GET /api/files/my of %1 files, median of %2 rounds")
                      .arg(count)
                      .arg(rounds));
    return 0;
}
