// Results of the PDF tools, kept until their single-use download token is taken or expires.

#include "hub_store.h"
#include "hub_store_detail.h"
#include "refusal.h"
#include "secrets.h"

#include <QSet>

using store_detail::mimeTypeFor;
using store_detail::openForReading;

QString HubStore::issueDownload(const Caller& caller, const QString& producedPath,
                                const QString& filename) {
    const QString token = secrets::newToken();
    const QString storedName = secrets::newStoredName();
    std::scoped_lock lock(m_mutex);
    const QString target = QDir(resultsDir()).filePath(storedName);
    if (!QFile::rename(producedPath, target))
        throw std::runtime_error("cannot keep a result file");
    m_db.prepare("INSERT INTO downloads (token_digest, user_id, stored_name, filename, expires_at) "
                 "VALUES (?, ?, ?, ?, ?)")
        .bindAll(secrets::tokenDigest(token), caller.id, storedName, filename,
                 unixNow() + m_downloadLifetime.count())
        .run();
    return token;
}

OpenedFile HubStore::takeDownload(const Caller& caller, const QString& token) {
    const QByteArray digest = secrets::tokenDigest(token);
    std::scoped_lock lock(m_mutex);
    Statement query = m_db.prepare(
        "SELECT user_id, stored_name, filename, expires_at FROM downloads WHERE token_digest = ?");
    query.bindAll(digest);
    // A token of another user stays valid for its owner, and answers like an unknown one.
    if (!query.step() || query.integer(0) != caller.id || query.integer(3) <= unixNow())
        throw Refusal(404, QStringLiteral("This download link is invalid or has expired"));
    const QString path = QDir(resultsDir()).filePath(query.text(1));
    const QString filename = query.text(2);
    m_db.prepare("DELETE FROM downloads WHERE token_digest = ?").bindAll(digest).run();
    // Open, then unlink: the bytes stay readable through the open file while it is sent.
    OpenedFile opened{openForReading(path), filename, mimeTypeFor(filename)};
    QFile::remove(path);
    return opened;
}

void HubStore::sweepExpiredDownloads() {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("DELETE FROM downloads WHERE expires_at <= ?").bindAll(unixNow()).run();
    QSet<QString> kept;
    Statement query = m_db.prepare("SELECT stored_name FROM downloads");
    while (query.step())
        kept.insert(query.text(0));
    const QDir results(resultsDir());
    for (const QString& name : results.entryList(QDir::Files)) {
        if (!kept.contains(name))
            QFile::remove(results.filePath(name));
    }
}
