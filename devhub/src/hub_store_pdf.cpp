// Results of the PDF tools, kept until one download of them went out whole or their token expires.

#include "hub_store.h"
#include "hub_store_detail.h"
#include "refusal.h"
#include "secrets.h"

#include <exception>
#include <vector>

using store_detail::mimeTypeFor;
using store_detail::openForReading;
using store_detail::requireDone;

QString HubStore::issueDownload(const Caller& caller, const QString& producedPath,
                                const QString& filename) {
    const QString token = secrets::newToken();
    const QString storedName = secrets::newStoredName();
    // The result is on the device before its token is handed out, so that it outlives a restart
    // or a power cut as the token does.
    requireDone(disk::syncFile(producedPath), "flush a result file");
    std::scoped_lock lock(m_mutex);
    Database::Transaction transaction(m_db);
    store_detail::UncommittedFiles written(resultsDir());
    const QString target = QDir(resultsDir()).filePath(storedName);
    requireDone(disk::rename(producedPath, target), "keep a result file");
    written.add(target);
    m_db.prepare("INSERT INTO downloads (token_digest, user_id, stored_name, filename, expires_at) "
                 "VALUES (?, ?, ?, ?, ?)")
        .bindAll(secrets::tokenDigest(token), caller.id, storedName, filename,
                 unixNow() + m_downloadLifetime.count())
        .run();
    written.commit(transaction);
    return token;
}

OpenedFile HubStore::openDownload(const Caller& caller, const QString& token) {
    const QByteArray digest = secrets::tokenDigest(token);
    std::unique_lock lock(m_mutex);
    // A download whose last bytes are going out decides whether the result is still there.
    m_resultEnded.wait(lock, [&] { return !m_resultsEnding.count(digest); });
    Statement query = m_db.prepare(
        "SELECT user_id, stored_name, filename, expires_at FROM downloads WHERE token_digest = ?");
    query.bindAll(digest);
    // A token of another user stays valid for its owner, and answers like an unknown one.
    if (!query.step() || query.integer(0) != caller.id || query.integer(3) <= unixNow())
        throw Refusal(404, QStringLiteral("This download link is invalid or has expired"));
    const QString filename = query.text(2);
    OpenedFile opened{openForReading(QDir(resultsDir()).filePath(query.text(1))), filename,
                      mimeTypeFor(filename)};
    const auto ending = std::make_shared<bool>(false);
    opened.lastBytesGoing = [this, digest, ending] {
        *ending = true;
        resultLastBytesGoing(digest);
    };
    opened.sent = [this, digest, ending](bool whole) {
        resultSent(digest, *ending, whole);
    };
    return opened;
}

void HubStore::resultLastBytesGoing(const QByteArray& digest) {
    std::scoped_lock lock(m_mutex);
    ++m_resultsEnding[digest];
}

void HubStore::resultSent(const QByteArray& digest, bool wasEnding, bool whole) {
    std::exception_ptr failure;
    {
        std::scoped_lock lock(m_mutex);
        // Spent. The file goes after the record, so that a crash in between leaves an orphan
        // that the next start removes, never a token without its file. Other downloads of it
        // still under way read on from their open file.
        try {
            if (whole) {
                m_space.usingReserve([&] {
                    Statement query = m_db.prepare(
                        "DELETE FROM downloads WHERE token_digest = ? RETURNING stored_name");
                    query.bindAll(digest);
                    if (!query.step())
                        return;
                    const QString storedName = query.text(0);
                    query.run();
                    QFile::remove(QDir(resultsDir()).filePath(storedName));
                });
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Whatever happened, a request that waits for this end goes on.
        const auto ending = m_resultsEnding.find(digest);
        if (wasEnding && ending != m_resultsEnding.end() && --ending->second == 0)
            m_resultsEnding.erase(ending);
    }
    m_resultEnded.notify_all();
    if (failure)
        std::rethrow_exception(failure);
}

void HubStore::sweepExpiredDownloads() {
    std::scoped_lock lock(m_mutex);
    std::vector<QString> expired;
    m_space.usingReserve([&] {
        Statement query =
            m_db.prepare("DELETE FROM downloads WHERE expires_at <= ? RETURNING stored_name");
        query.bindAll(unixNow());
        while (query.step())
            expired.push_back(query.text(0));
    });
    for (const QString& name : expired)
        QFile::remove(QDir(resultsDir()).filePath(name));
}
