/*
 * Starts the hub program as a child process, reads its address from its standard output, and stops
 * it on destruction. Signing in goes over HTTP through curl and so needs that address, while
 * adding files bypasses the hub and writes to its SQLite file from this process, in one
 * transaction.
 */
#include "dev_hub.h"

#include "curl.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <sqlite3.h>

namespace {

// The demo office's member whose files the benchmarks use; her seeded sign-in.
constexpr char kInviteCode[] = "VELTO-ANA234";
constexpr char kPassword[] = "ana-demo";

} // namespace

DevHub::DevHub(const QString& dataDir)
    : m_dataDir(dataDir) {
    // Standard output stays piped, because the address is read from it below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(DEVHUB_PATH),
                    {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("--data"), dataDir, QStringLiteral("--quiet")});
    const QByteArray prefix = "Listening on ";
    // When the hub exits, waitForReadyRead returns false though lines may still be buffered, hence
    // the second test. The 30 seconds apply to each wait, not to the whole start; running out
    // leaves m_baseUrl empty.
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

DevHub::~DevHub() {
    // Asks first and kills after 10 seconds; the last wait lets the process end before QProcess is
    // destroyed.
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QString DevHub::databasePath() const {
    return QDir(m_dataDir).filePath(QStringLiteral("hub.sqlite3"));
}

std::optional<QString> DevHub::signInAna() const {
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("inviteCode"), QLatin1String(kInviteCode)},
                                  {QStringLiteral("password"), QLatin1String(kPassword)}})
            .toJson(QJsonDocument::Compact);
    const std::optional<CurlRun> run =
        runCurl({QStringLiteral("--header"), QStringLiteral("Content-Type: application/json"),
                 QStringLiteral("--data"), QString::fromUtf8(body),
                 m_baseUrl + QStringLiteral("/api/auth/login")});
    // A failed run, an answer that is not JSON and a missing token all end as an empty string, and
    // so as nothing.
    const QString token =
        run ? QJsonDocument::fromJson(run->output)[QStringLiteral("token")].toString() : QString();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

QString DevHub::reportName(int i) {
    // Pads to six digits: 42 gives "Quarterly report 000042 - final.pdf".
    return QStringLiteral("Quarterly report %1 - final.pdf").arg(i, 6, 10, QLatin1Char('0'));
}

bool DevHub::addAnasFiles(int count, const NameOf& nameOf) const {
    sqlite3* db = nullptr;
    // SQLite usually hands out a handle even when opening fails, so it is closed on that path too.
    if (sqlite3_open(QFile::encodeName(databasePath()).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // The hub may hold a lock on the same file; wait up to 10 seconds for it.
    sqlite3_busy_timeout(db, 10000);
    // The hub folds a name character by character; for ASCII, lower() folds alike.
    sqlite3_stmt* insert = nullptr;
    // The owner's id comes from the users row with the invite code. Sizes are spread by the row
    // number: 1 gives 7919, and 10000 gives 79190000 % 50000000 = 29190000.
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(
                  db,
                  "INSERT INTO files (owner_id, folder_id, filename, filename_folded, "
                  "stored_name, file_size, locked_by, created_at, updated_at) "
                  "SELECT id, NULL, ?1, lower(?1), printf('bench-listing-%06d', ?2), "
                  "?2 * 7919 % 50000000, NULL, '2024-03-01T09:30:00Z', '2024-03-01T09:30:00Z' "
                  "FROM users WHERE invite_code = ?3",
                  -1, &insert, nullptr) == SQLITE_OK;
    for (int i = 1; ok && i <= count; ++i) {
        const QByteArray name = nameOf(i).toUtf8();
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, i);
        sqlite3_bind_text(insert, 3, kInviteCode, -1, SQLITE_STATIC);
        // Without a matching user the SELECT yields no row and the step still succeeds, so the
        // count of changed rows is checked as well.
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "adding files: %s\n", sqlite3_errmsg(db));
    // Closing with the transaction still open rolls it back, so a failure leaves none of the rows
    // behind.
    sqlite3_close(db);
    return ok;
}
