// The development hub, in a fresh data folder of its own:
//   - hub upload: its peak resident memory while it receives an upload of 1 GiB (sent by curl),
//     beside its idle memory;
//   - hub listing: its answer to GET /api/files/my for a member with 100,000 files (fetched by
//     curl), beside serialising the same rows with QJsonDocument alone;
//   - hub search: its answer to GET /api/files/search over the same files (curl), beside the
//     search's statement run on the hub's database file alone.
// Each row is the median (listing) or the largest (memory) of the rounds after one warm-up round.
//
//   hub_bench [upload MiB] [files]

#include "bench_row.h"
#include "curl.h"
#include "dev_hub.h"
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

// Nothing is returned only when `runCurl` gives no run. Output that is not a JSON object becomes
// an empty object, so each caller has to check for the key it needs.
std::optional<QJsonObject> curlJson(const QStringList& arguments) {
    const std::optional<CurlRun> run = runCurl(arguments);
    if (!run)
        return std::nullopt;
    return QJsonDocument::fromJson(run->output).object();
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

// The search's own statement, on the hub's database: the caller's own and shared files whose
// folded name holds the folded text (lower() folds an ASCII text as the hub does), newest first,
// at most 500.
constexpr char kSearchSql[] =
    "SELECT f.id, f.filename, f.file_size, f.owner_id, o.display_name, f.folder_id, f.locked_by, "
    "l.display_name, f.created_at, f.updated_at, s.permission_type, b.display_name, s.created_at "
    "FROM files f JOIN users o ON o.id = f.owner_id "
    "LEFT JOIN users l ON l.id = f.locked_by "
    "LEFT JOIN shares s ON s.file_id = f.id AND s.user_id = ?1 "
    "LEFT JOIN users b ON b.id = s.shared_by "
    "WHERE (f.owner_id = ?1 OR s.user_id IS NOT NULL) AND instr(f.filename_folded, lower(?2)) > 0 "
    "ORDER BY f.created_at DESC, f.id DESC LIMIT 500";

// The ids that kSearchSql gives for `query`, every column read as the hub reads it, and the time
// it took; nothing on an error.
std::optional<std::pair<std::vector<qint64>, double>> searchDatabase(sqlite3* db, qint64 userId,
                                                                     const QByteArray& query) {
    QElapsedTimer clock;
    clock.start();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, kSearchSql, -1, &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    sqlite3_bind_int64(statement, 1, userId);
    sqlite3_bind_text(statement, 2, query.constData(), int(query.size()), SQLITE_TRANSIENT);
    std::vector<qint64> ids;
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(statement, 0));
        for (int column = 1; column < sqlite3_column_count(statement); ++column)
            if (sqlite3_column_type(statement, column) == SQLITE_TEXT)
                (void)QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                    sqlite3_column_bytes(statement, column));
    }
    sqlite3_finalize(statement);
    if (status != SQLITE_DONE)
        return std::nullopt;
    return std::pair{ids, double(clock.nsecsElapsed()) / 1e6};
}

// GET /api/files/search for a few queries (many hits, some, none), beside kSearchSql on the hub's
// database file, in rounds; the ids of both must agree, in order.
bool searchRow(const DevHub& hub, const QStringList& authorization, const QString& dir, int count) {
    const QList<QByteArray> queries{"FINAL", "report 0421", "no such name"};
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(hub.databasePath()).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* who = nullptr;
    qint64 userId = -1;
    if (sqlite3_prepare_v2(db, "SELECT id FROM users WHERE invite_code = 'VELTO-ANA234'", -1, &who,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(who) == SQLITE_ROW)
        userId = sqlite3_column_int64(who, 0);
    sqlite3_finalize(who);

    const QString answerFile = QDir(dir).filePath(QStringLiteral("search.json"));
    const int rounds = benchRounds(5);
    std::vector<double> hubMs, databaseMs;
    bool ok = userId >= 0;
    for (int round = -1; ok && round < rounds; ++round) {
        double hubTotal = 0, databaseTotal = 0;
        for (const QByteArray& query : queries) {
            const QString url = hub.baseUrl() + QStringLiteral("/api/files/search?q=") +
                                QString::fromLatin1(query.toPercentEncoding());
            const std::optional<CurlRun> run =
                runCurl(authorization + QStringList{QStringLiteral("--output"), answerFile, url} +
                        timeTotalArguments());
            const std::vector<double> seconds = run ? transferSeconds(*run) : std::vector<double>();
            QFile answer(answerFile);
            const auto database = searchDatabase(db, userId, query);
            if (seconds.size() != 1 || !answer.open(QIODevice::ReadOnly) || !database) {
                ok = false;
                break;
            }
            std::vector<qint64> ids;
            for (const QJsonValue& file :
                 QJsonDocument::fromJson(answer.readAll())[QStringLiteral("results")].toArray())
                ids.push_back(file[QStringLiteral("id")].toInteger());
            if (ids != database->first) {
                std::fprintf(stderr, "the hub found %zu files for \"%s\", the database %zu\n",
                             ids.size(), query.constData(), database->first.size());
                ok = false;
                break;
            }
            std::fprintf(
                stderr, "hub search round %d \"%s\": %zu found, hub %.1f ms, database %.1f ms\n",
                round, query.constData(), ids.size(), seconds.front() * 1000, database->second);
            hubTotal += seconds.front() * 1000;
            databaseTotal += database->second;
        }
        if (ok && round >= 0) {
            hubMs.push_back(hubTotal);
            databaseMs.push_back(databaseTotal);
        }
    }
    sqlite3_close(db);
    if (!ok)
        return false;
    printRatioRow(QStringLiteral("hub search"), median(hubMs), median(databaseMs),
                  QStringLiteral("ms"), 2,
                  QStringLiteral("GET /api/files/search over %1 files, 3 queries (500, 100 and no "
                                 "hits) vs its SELECT on the database alone, median of %2 rounds")
                      .arg(count)
                      .arg(rounds));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 uploadMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 100'000;

    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("tarnel-bench-hub-XXXXXX")));
    const QString dataDir = QDir(dir.path()).filePath(QStringLiteral("data"));
    DevHub hub(dataDir);
    if (hub.baseUrl().isEmpty()) {
        std::fprintf(stderr, "the development hub did not start\n");
        return 1;
    }
    const std::optional<QString> token = hub.signInAna();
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

    if (!hub.addAnasFiles(count)) {
        std::fprintf(stderr, "cannot add %d files to the hub's store\n", count);
        return 1;
    }
    const QString listingFile = QDir(dir.path()).filePath(QStringLiteral("listing.json"));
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
        if (seconds.size() != 1 || !answer.open(QIODevice::ReadOnly))
            return 1;
        const QJsonArray rows =
            QJsonDocument::fromJson(answer.readAll())[QStringLiteral("files")].toArray();
        if (rows.size() < count) {
            std::fprintf(stderr, "the hub listed %lld files, fewer than %d\n", qint64(rows.size()),
                         count);
            return 1;
        }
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
    if (!searchRow(hub, authorization, dir.path(), count))
        return 1;
    return 0;
}
