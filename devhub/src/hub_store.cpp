#include "hub_store.h"

#include "hub_error.h"
#include "secrets.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <map>
#include <string>

namespace {

constexpr auto kSessionLifetime = std::chrono::days(7);
constexpr int kMinimumPasswordLength = 4;
constexpr int kMaximumNameLength = 255;
constexpr int kMaximumSearchResults = 500;
constexpr int kMaximumFolderDepth = 64;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL,
    role TEXT NOT NULL CHECK (role IN ('admin', 'user')),
    is_approved INTEGER NOT NULL DEFAULT 0,
    invite_code TEXT NOT NULL UNIQUE,
    office_id TEXT NOT NULL UNIQUE,
    password_hash TEXT,
    password_is_seeded INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
    token_digest BLOB PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS folders (
    id INTEGER PRIMARY KEY,
    owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    parent_id INTEGER REFERENCES folders(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS files (
    id INTEGER PRIMARY KEY,
    owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    folder_id INTEGER REFERENCES folders(id) ON DELETE SET NULL,
    filename TEXT NOT NULL,
    stored_name TEXT NOT NULL UNIQUE,
    file_size INTEGER NOT NULL,
    locked_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS shares (
    file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    permission_type TEXT NOT NULL CHECK (permission_type IN ('view', 'edit')),
    shared_by INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL,
    PRIMARY KEY (file_id, user_id)
);
CREATE TABLE IF NOT EXISTS notifications (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    type TEXT NOT NULL,
    title TEXT NOT NULL,
    body TEXT,
    file_id INTEGER REFERENCES files(id) ON DELETE SET NULL,
    is_read INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS downloads (
    token_digest BLOB PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    stored_name TEXT NOT NULL,
    filename TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS files_by_owner ON files (owner_id, folder_id);
CREATE INDEX IF NOT EXISTS shares_by_user ON shares (user_id);
CREATE INDEX IF NOT EXISTS notifications_by_user ON notifications (user_id);
)sql";

std::int64_t unixNow() {
    return QDateTime::currentSecsSinceEpoch();
}

// The database file inside the data folder, which is created first.
QString databasePath(const QString& dataDir) {
    if (!QDir().mkpath(dataDir))
        throw std::runtime_error("cannot create " + dataDir.toStdString());
    return QDir(dataDir).filePath(QStringLiteral("hub.sqlite3"));
}

// Names are shown, never used as paths; still, control characters have no place in them.
QString cleanName(const QString& name) {
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        if (c.category() != QChar::Other_Control)
            cleaned.append(c);
    }
    return cleaned.trimmed().left(kMaximumNameLength);
}

QString mimeTypeFor(const QString& filename) {
    static const QHash<QString, QString> types = {
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("txt"), QStringLiteral("text/plain; charset=utf-8")},
        {QStringLiteral("csv"), QStringLiteral("text/csv; charset=utf-8")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xlsx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("pptx"),
         QStringLiteral(
             "application/vnd.openxmlformats-officedocument.presentationml.presentation")},
    };
    const QString extension = filename.section(QLatin1Char('.'), -1).toLower();
    return types.value(extension, QStringLiteral("application/octet-stream"));
}

QJsonValue optionalId(const std::optional<std::int64_t>& id) {
    return id ? QJsonValue(qint64{*id}) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

std::shared_ptr<QFile> openForReading(const QString& path) {
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open a stored file: " + path.toStdString());
    return file;
}

} // namespace

// A file as one caller may see it: their own, or shared with them.
struct HubStore::Visible {
    std::int64_t id = 0;
    std::int64_t ownerId = 0;
    QString filename;
    QString storedName;
    std::optional<std::int64_t> lockedBy;
    QString lockedByName;
    std::optional<QString> permission; // present for a file shared with the caller

    [[nodiscard]] bool ownedBy(const Caller& caller) const { return ownerId == caller.id; }
    [[nodiscard]] bool editableBy(const Caller& caller) const {
        return ownedBy(caller) || permission == QStringLiteral("edit");
    }
    [[nodiscard]] bool lockedByOtherThan(const Caller& caller) const {
        return lockedBy && *lockedBy != caller.id;
    }
};

HubStore::HubStore(const QString& dataDir, std::chrono::seconds downloadLifetime)
    : m_dir(dataDir)
    , m_downloadLifetime(downloadLifetime)
    , m_db(databasePath(dataDir)) {
    for (const QString& sub : {filesDir(), resultsDir(), workDir()}) {
        if (!QDir().mkpath(sub))
            throw std::runtime_error("cannot create " + sub.toStdString());
    }
    m_db.execute(kSchema);
    // Work left behind by a run that stopped in the middle of a job.
    QDir(workDir()).removeRecursively();
    QDir().mkpath(workDir());
    sweepExpiredDownloads();
}

QString HubStore::now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

bool HubStore::isEmpty() {
    std::scoped_lock lock(m_mutex);
    Statement query = m_db.prepare("SELECT COUNT(*) FROM users");
    query.step();
    return query.integer(0) == 0;
}

bool HubStore::isInitialized() {
    std::scoped_lock lock(m_mutex);
    Statement query =
        m_db.prepare("SELECT COUNT(*) FROM users WHERE role = 'admin' AND is_approved = 1");
    query.step();
    return query.integer(0) > 0;
}

// ---- Sign-in ----------------------------------------------------------------------------------

namespace {

struct InvitedUser {
    std::int64_t id = 0;
    QString displayName;
    bool approved = false;
    std::optional<QString> passwordHash;
};

std::optional<InvitedUser> findInvite(Database& db, const QString& inviteCode) {
    Statement query = db.prepare(
        "SELECT id, display_name, is_approved, password_hash FROM users WHERE invite_code = ?");
    query.bindAll(inviteCode.trimmed().toUpper());
    if (!query.step())
        return std::nullopt;
    return InvitedUser{query.integer(0), query.text(1), query.integer(2) == 1,
                       query.optionalText(3)};
}

InvitedUser requireApprovedInvite(Database& db, const QString& inviteCode) {
    const std::optional<InvitedUser> user = findInvite(db, inviteCode);
    if (!user)
        throw HubError(404, QStringLiteral("Invalid invite code"));
    if (!user->approved)
        throw HubError(403, QStringLiteral("This invite code is waiting for the administrator's "
                                           "approval"));
    return *user;
}

} // namespace

QJsonObject HubStore::lookupInvite(const QString& inviteCode) {
    std::scoped_lock lock(m_mutex);
    const InvitedUser user = requireApprovedInvite(m_db, inviteCode);
    return QJsonObject{{QStringLiteral("valid"), true},
                       {QStringLiteral("displayName"), user.displayName},
                       {QStringLiteral("isFirstTime"), !user.passwordHash.has_value()}};
}

void HubStore::setPassword(const QString& inviteCode, const QString& password) {
    if (password.size() < kMinimumPasswordLength)
        throw HubError(400, QStringLiteral("Password must be at least 4 characters"));
    std::int64_t userId = 0;
    {
        std::scoped_lock lock(m_mutex);
        const InvitedUser user = requireApprovedInvite(m_db, inviteCode);
        if (user.passwordHash)
            throw HubError(409, QStringLiteral("A password is already set. Sign in instead."));
        userId = user.id;
    }
    const QString hash = secrets::hashPassword(password); // slow on purpose: outside the lock
    std::scoped_lock lock(m_mutex);
    m_db.prepare("UPDATE users SET password_hash = ?, password_is_seeded = 0 "
                 "WHERE id = ? AND password_hash IS NULL")
        .bindAll(hash, userId)
        .run();
    if (m_db.changes() == 0)
        throw HubError(409, QStringLiteral("A password is already set. Sign in instead."));
}

QJsonObject HubStore::login(const QString& inviteCode, const QString& password) {
    InvitedUser user;
    {
        std::scoped_lock lock(m_mutex);
        user = requireApprovedInvite(m_db, inviteCode);
    }
    if (!user.passwordHash)
        throw HubError(409, QStringLiteral("No password is set yet. Set one first."));
    if (!secrets::verifyPassword(password, *user.passwordHash))
        throw HubError(401, QStringLiteral("Invalid password"));

    const QString token = secrets::newToken();
    std::scoped_lock lock(m_mutex);
    m_db.prepare("DELETE FROM sessions WHERE expires_at <= ?").bindAll(unixNow()).run();
    m_db.prepare("INSERT INTO sessions (token_digest, user_id, created_at, expires_at) "
                 "VALUES (?, ?, ?, ?)")
        .bindAll(secrets::tokenDigest(token), user.id, now(),
                 unixNow() + std::chrono::seconds(kSessionLifetime).count())
        .run();
    Statement query =
        m_db.prepare("SELECT username, display_name, role, office_id FROM users WHERE id = ?");
    query.bindAll(user.id).step();
    return QJsonObject{
        {QStringLiteral("token"), token},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), qint64{user.id}},
                                             {QStringLiteral("username"), query.text(0)},
                                             {QStringLiteral("displayName"), query.text(1)},
                                             {QStringLiteral("role"), query.text(2)},
                                             {QStringLiteral("officeId"), query.text(3)}}}};
}

Caller HubStore::callerForToken(const QString& token) {
    const QByteArray digest = secrets::tokenDigest(token);
    std::scoped_lock lock(m_mutex);
    Statement query = m_db.prepare("SELECT u.id, u.display_name, u.is_approved FROM sessions s "
                                   "JOIN users u ON u.id = s.user_id "
                                   "WHERE s.token_digest = ? AND s.expires_at > ?");
    query.bindAll(digest, unixNow());
    if (!query.step())
        throw HubError(401, QStringLiteral("Your session has expired. Sign in again."));
    if (query.integer(2) != 1)
        throw HubError(403, QStringLiteral("Your account is waiting for approval"));
    return Caller{query.integer(0), query.text(1), digest};
}

void HubStore::changePassword(const Caller& caller, const QString& current, const QString& next) {
    if (next.size() < kMinimumPasswordLength)
        throw HubError(400, QStringLiteral("New password must be at least 4 characters"));
    QString stored;
    {
        std::scoped_lock lock(m_mutex);
        Statement query = m_db.prepare("SELECT password_hash FROM users WHERE id = ?");
        query.bindAll(caller.id);
        if (query.step())
            stored = query.text(0);
    }
    if (!secrets::verifyPassword(current, stored))
        throw HubError(400, QStringLiteral("Current password is incorrect"));
    const QString hash = secrets::hashPassword(next);
    std::scoped_lock lock(m_mutex);
    Database::Transaction transaction(m_db);
    m_db.prepare("UPDATE users SET password_hash = ?, password_is_seeded = 0 WHERE id = ?")
        .bindAll(hash, caller.id)
        .run();
    // Other sessions of the old password end; the one that made the change goes on.
    m_db.prepare("DELETE FROM sessions WHERE user_id = ? AND token_digest <> ?")
        .bindAll(caller.id, caller.tokenDigest)
        .run();
    transaction.commit();
}

// ---- Files and folders ------------------------------------------------------------------------

HubStore::Visible HubStore::visibleFile(const Caller& caller, std::int64_t fileId) {
    Statement query = m_db.prepare(
        "SELECT f.id, f.owner_id, f.filename, f.stored_name, f.locked_by, l.display_name, "
        "s.permission_type FROM files f "
        "LEFT JOIN users l ON l.id = f.locked_by "
        "LEFT JOIN shares s ON s.file_id = f.id AND s.user_id = ?1 "
        "WHERE f.id = ?2 AND (f.owner_id = ?1 OR s.user_id IS NOT NULL)");
    query.bindAll(caller.id, fileId);
    // Another user's private file answers exactly like a file that does not exist.
    if (!query.step())
        throw HubError(404, QStringLiteral("File not found"));
    return Visible{query.integer(0),         query.integer(1), query.text(2),        query.text(3),
                   query.optionalInteger(4), query.text(5),    query.optionalText(6)};
}

QJsonArray HubStore::fileRecords(const Caller& caller, const char* where,
                                 std::optional<std::int64_t> argument) {
    const std::string sql =
        std::string("SELECT f.id, f.filename, f.file_size, f.owner_id, o.display_name, "
                    "f.folder_id, f.locked_by, l.display_name, f.created_at, f.updated_at, "
                    "s.permission_type, b.display_name, s.created_at FROM files f "
                    "JOIN users o ON o.id = f.owner_id "
                    "LEFT JOIN users l ON l.id = f.locked_by "
                    "LEFT JOIN shares s ON s.file_id = f.id AND s.user_id = ?1 "
                    "LEFT JOIN users b ON b.id = s.shared_by "
                    "WHERE (f.owner_id = ?1 OR s.user_id IS NOT NULL) AND (") +
        where + ") ORDER BY f.created_at DESC, f.id DESC";
    Statement query = m_db.prepare(sql.c_str());
    query.bind(1, caller.id);
    if (argument)
        query.bind(2, *argument);

    QJsonArray records;
    while (query.step()) {
        const bool own = query.integer(3) == caller.id;
        const std::optional<std::int64_t> lockedBy = query.optionalInteger(6);
        QJsonObject record{
            {QStringLiteral("id"), qint64{query.integer(0)}},
            {QStringLiteral("filename"), query.text(1)},
            {QStringLiteral("file_size"), qint64{query.integer(2)}},
            {QStringLiteral("mime_type"), mimeTypeFor(query.text(1))},
            {QStringLiteral("owner_id"), qint64{query.integer(3)}},
            // "Locked" means being edited by someone else; the holder of the lock may go on.
            {QStringLiteral("is_locked"), lockedBy && *lockedBy != caller.id ? 1 : 0},
            {QStringLiteral("permission_type"), own ? QStringLiteral("owner") : query.text(10)},
            {QStringLiteral("created_at"), query.text(8)},
            {QStringLiteral("updated_at"), query.text(9)},
        };
        if (own) {
            record.insert(QStringLiteral("folder_id"), optionalId(query.optionalInteger(5)));
        } else {
            // Folders are private to their owner; a recipient sees who the file is from.
            record.insert(QStringLiteral("owner_name"), query.text(4));
            record.insert(QStringLiteral("shared_by_name"), query.text(11));
            record.insert(QStringLiteral("shared_at"), query.text(12));
        }
        if (lockedBy)
            record.insert(QStringLiteral("locked_by_name"), query.text(7));
        records.append(record);
    }
    return records;
}

QJsonArray HubStore::myFiles(const Caller& caller) {
    std::scoped_lock lock(m_mutex);
    return fileRecords(caller, "f.owner_id = ?1");
}

QJsonArray HubStore::sharedWithMe(const Caller& caller) {
    std::scoped_lock lock(m_mutex);
    return fileRecords(caller, "f.owner_id <> ?1");
}

QJsonArray HubStore::search(const Caller& caller, const QString& query) {
    const QString needle = query.trimmed();
    if (needle.isEmpty())
        return {};
    QJsonArray all;
    {
        std::scoped_lock lock(m_mutex);
        all = fileRecords(caller, "1");
    }
    // Matched here rather than with LIKE, which folds the case of ASCII letters only and treats
    // % and _ as wildcards.
    QJsonArray results;
    for (const QJsonValue& record : std::as_const(all)) {
        if (record[QStringLiteral("filename")].toString().contains(needle, Qt::CaseInsensitive)) {
            results.append(record);
            if (results.size() == kMaximumSearchResults)
                break;
        }
    }
    return results;
}

QJsonArray HubStore::folderTree(const Caller& caller) {
    struct Node {
        QJsonObject record;
        std::optional<std::int64_t> parent;
    };
    std::map<std::int64_t, Node> nodes;
    std::vector<std::int64_t> order;
    {
        std::scoped_lock lock(m_mutex);
        Statement query =
            m_db.prepare("SELECT d.id, d.name, d.parent_id, d.created_at, "
                         "(SELECT COUNT(*) FROM files f WHERE f.folder_id = d.id) FROM folders d "
                         "WHERE d.owner_id = ? ORDER BY d.name COLLATE NOCASE, d.id");
        query.bindAll(caller.id);
        while (query.step()) {
            const std::int64_t id = query.integer(0);
            nodes[id] = Node{
                QJsonObject{{QStringLiteral("id"), qint64{id}},
                            {QStringLiteral("name"), query.text(1)},
                            {QStringLiteral("parent_id"), optionalId(query.optionalInteger(2))},
                            {QStringLiteral("created_at"), query.text(3)},
                            {QStringLiteral("file_count"), qint64{query.integer(4)}}},
                query.optionalInteger(2)};
            order.push_back(id);
        }
    }
    std::multimap<std::int64_t, std::int64_t> children; // parent -> child, in name order
    std::vector<std::int64_t> roots;
    for (const std::int64_t id : order) {
        const auto parent = nodes[id].parent;
        if (parent && nodes.count(*parent))
            children.emplace(*parent, id);
        else
            roots.push_back(id);
    }
    const auto build = [&](const auto& self, std::int64_t id, int depth) -> QJsonObject {
        QJsonObject record = nodes[id].record;
        QJsonArray kids;
        if (depth < kMaximumFolderDepth) {
            const auto [first, last] = children.equal_range(id);
            for (auto it = first; it != last; ++it)
                kids.append(self(self, it->second, depth + 1));
        }
        record.insert(QStringLiteral("children"), kids);
        return record;
    };
    QJsonArray tree;
    for (const std::int64_t id : roots)
        tree.append(build(build, id, 0));
    return tree;
}

QJsonObject HubStore::folderRecord(std::int64_t ownerId, std::int64_t folderId) {
    Statement query =
        m_db.prepare("SELECT d.id, d.name, d.parent_id, d.created_at, "
                     "(SELECT COUNT(*) FROM files f WHERE f.folder_id = d.id) FROM folders d "
                     "WHERE d.id = ? AND d.owner_id = ?");
    query.bindAll(folderId, ownerId);
    if (!query.step())
        throw HubError(404, QStringLiteral("Folder not found"));
    return QJsonObject{{QStringLiteral("id"), qint64{query.integer(0)}},
                       {QStringLiteral("name"), query.text(1)},
                       {QStringLiteral("parent_id"), optionalId(query.optionalInteger(2))},
                       {QStringLiteral("created_at"), query.text(3)},
                       {QStringLiteral("file_count"), qint64{query.integer(4)}}};
}

QJsonObject HubStore::folderContents(const Caller& caller, std::int64_t folderId) {
    std::scoped_lock lock(m_mutex);
    const QJsonObject folder = folderRecord(caller.id, folderId);
    QJsonArray subfolders;
    Statement query = m_db.prepare("SELECT id FROM folders WHERE parent_id = ? AND owner_id = ? "
                                   "ORDER BY name COLLATE NOCASE, id");
    query.bindAll(folderId, caller.id);
    while (query.step())
        subfolders.append(folderRecord(caller.id, query.integer(0)));
    return QJsonObject{{QStringLiteral("folder"), folder},
                       {QStringLiteral("folders"), subfolders},
                       {QStringLiteral("files"),
                        fileRecords(caller, "f.owner_id = ?1 AND f.folder_id = ?2", folderId)}};
}

QJsonArray HubStore::breadcrumb(const Caller& caller, std::int64_t folderId) {
    std::scoped_lock lock(m_mutex);
    return breadcrumbOf(caller, folderId);
}

QJsonArray HubStore::breadcrumbOf(const Caller& caller, std::int64_t folderId) {
    QJsonArray path;
    std::optional<std::int64_t> next = folderId;
    while (next && path.size() < kMaximumFolderDepth) {
        const QJsonObject folder = folderRecord(caller.id, *next);
        path.prepend(QJsonObject{{QStringLiteral("id"), folder[QStringLiteral("id")]},
                                 {QStringLiteral("name"), folder[QStringLiteral("name")]}});
        const QJsonValue parent = folder[QStringLiteral("parent_id")];
        next = parent.isNull() ? std::nullopt : std::optional<std::int64_t>(parent.toInteger());
    }
    return path;
}

QJsonObject HubStore::createFolder(const Caller& caller, const QString& name,
                                   std::optional<std::int64_t> parentId) {
    const QString cleaned = cleanName(name);
    if (cleaned.isEmpty())
        throw HubError(400, QStringLiteral("Enter a folder name"));
    std::scoped_lock lock(m_mutex);
    if (parentId) {
        // The tree and the breadcrumb follow at most kMaximumFolderDepth levels.
        if (breadcrumbOf(caller, *parentId).size() >= kMaximumFolderDepth)
            throw HubError(400, QStringLiteral("Folders cannot be nested any deeper"));
    }
    Statement existing = m_db.prepare(
        "SELECT COUNT(*) FROM folders WHERE owner_id = ? AND parent_id IS ? AND name = ? "
        "COLLATE NOCASE");
    existing.bindAll(caller.id, parentId, cleaned).step();
    if (existing.integer(0) > 0)
        throw HubError(409,
                       QStringLiteral("A folder named \"%1\" already exists here").arg(cleaned));
    m_db.prepare("INSERT INTO folders (owner_id, parent_id, name, created_at) VALUES (?, ?, ?, ?)")
        .bindAll(caller.id, parentId, cleaned, now())
        .run();
    return folderRecord(caller.id, m_db.lastInsertId());
}

QJsonObject HubStore::moveFile(const Caller& caller, std::int64_t fileId,
                               std::optional<std::int64_t> folderId) {
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    if (!file.ownedBy(caller))
        throw HubError(403, QStringLiteral("Only the file's owner can move it"));
    if (folderId)
        (void)folderRecord(caller.id, *folderId); // the caller's own folder, or 404
    m_db.prepare("UPDATE files SET folder_id = ? WHERE id = ?").bindAll(folderId, fileId).run();
    return fileRecords(caller, "f.id = ?2", fileId).at(0).toObject();
}

void HubStore::deleteFile(const Caller& caller, std::int64_t fileId) {
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    if (!file.ownedBy(caller))
        throw HubError(403, QStringLiteral("Only the file's owner can delete it"));
    if (file.lockedByOtherThan(caller))
        throw HubError(
            409,
            QStringLiteral("\"%1\" is being edited by %2").arg(file.filename, file.lockedByName));
    m_db.prepare("DELETE FROM files WHERE id = ?").bindAll(fileId).run();
    QFile::remove(QDir(filesDir()).filePath(file.storedName));
}

std::int64_t HubStore::storeFile(std::int64_t ownerId, std::optional<std::int64_t> folderId,
                                 const QString& filename, const QByteArray& bytes,
                                 const QString& createdAt) {
    const QString storedName = secrets::newStoredName();
    QSaveFile out(QDir(filesDir()).filePath(storedName));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error("cannot write a stored file: " + out.errorString().toStdString());
    try {
        m_db.prepare("INSERT INTO files (owner_id, folder_id, filename, stored_name, file_size, "
                     "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bindAll(ownerId, folderId, filename, storedName, std::int64_t{bytes.size()}, createdAt,
                     createdAt)
            .run();
    } catch (...) {
        QFile::remove(QDir(filesDir()).filePath(storedName));
        throw;
    }
    return m_db.lastInsertId();
}

QJsonArray HubStore::upload(const Caller& caller, const std::vector<IncomingFile>& files) {
    if (files.empty())
        throw HubError(400, QStringLiteral("No files were uploaded"));
    std::scoped_lock lock(m_mutex);
    Database::Transaction transaction(m_db);
    const QString createdAt = now();
    std::vector<std::int64_t> ids;
    for (const IncomingFile& file : files) {
        QString name = cleanName(file.name);
        if (name.isEmpty())
            name = QStringLiteral("unnamed");
        ids.push_back(storeFile(caller.id, std::nullopt, name, file.bytes, createdAt));
    }
    transaction.commit();
    QJsonArray records;
    for (const std::int64_t id : ids)
        records.append(fileRecords(caller, "f.id = ?2", id).at(0));
    return records;
}

OpenedFile HubStore::fileContent(const Caller& caller, std::int64_t fileId) {
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    return OpenedFile{openForReading(QDir(filesDir()).filePath(file.storedName)), file.filename,
                      mimeTypeFor(file.filename)};
}

QJsonObject HubStore::setLocked(const Caller& caller, std::int64_t fileId, bool locked) {
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    if (!file.editableBy(caller))
        throw HubError(403, QStringLiteral("You may only view this file"));
    if (locked) {
        if (file.lockedByOtherThan(caller))
            throw HubError(409, QStringLiteral("\"%1\" is being edited by %2")
                                    .arg(file.filename, file.lockedByName));
        m_db.prepare("UPDATE files SET locked_by = ? WHERE id = ?")
            .bindAll(caller.id, fileId)
            .run();
    } else {
        // The holder ends their edit; the owner may also take back a lock left behind.
        if (file.lockedByOtherThan(caller) && !file.ownedBy(caller))
            throw HubError(403, QStringLiteral("\"%1\" is being edited by %2")
                                    .arg(file.filename, file.lockedByName));
        m_db.prepare("UPDATE files SET locked_by = NULL WHERE id = ?").bindAll(fileId).run();
    }
    return fileRecords(caller, "f.id = ?2", fileId).at(0).toObject();
}

// ---- People and handing files on --------------------------------------------------------------

QJsonArray HubStore::users() {
    std::scoped_lock lock(m_mutex);
    Statement query = m_db.prepare("SELECT id, username, display_name, role, is_approved, "
                                   "office_id FROM users ORDER BY display_name COLLATE NOCASE, id");
    QJsonArray list;
    while (query.step()) {
        list.append(QJsonObject{{QStringLiteral("id"), qint64{query.integer(0)}},
                                {QStringLiteral("username"), query.text(1)},
                                {QStringLiteral("display_name"), query.text(2)},
                                {QStringLiteral("role"), query.text(3)},
                                {QStringLiteral("is_approved"), qint64{query.integer(4)}},
                                {QStringLiteral("office_id"), query.text(5)}});
    }
    return list;
}

QJsonObject HubStore::share(const Caller& caller, std::int64_t fileId, std::int64_t targetUserId,
                            const QString& permission) {
    if (permission != QStringLiteral("view") && permission != QStringLiteral("edit"))
        throw HubError(400, QStringLiteral("permissionType must be \"view\" or \"edit\""));
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    if (!file.ownedBy(caller))
        throw HubError(403, QStringLiteral("Only the file's owner can share it"));
    Statement target = m_db.prepare("SELECT display_name, is_approved FROM users WHERE id = ?");
    target.bindAll(targetUserId);
    if (!target.step())
        throw HubError(404, QStringLiteral("User not found"));
    const QString targetName = target.text(0);
    if (target.integer(1) != 1)
        throw HubError(400, QStringLiteral("%1 has not been approved yet").arg(targetName));
    if (targetUserId == caller.id)
        throw HubError(400, QStringLiteral("You cannot share a file with yourself"));

    Database::Transaction transaction(m_db);
    m_db.prepare("INSERT INTO shares (file_id, user_id, permission_type, shared_by, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (file_id, user_id) "
                 "DO UPDATE SET permission_type = ?3, shared_by = ?4, created_at = ?5")
        .bindAll(fileId, targetUserId, permission, caller.id, now())
        .run();
    notify(targetUserId, QStringLiteral("file_shared"),
           QStringLiteral("%1 shared \"%2\" with you").arg(caller.displayName, file.filename),
           permission == QStringLiteral("edit") ? QStringLiteral("You can view and edit it")
                                                : QStringLiteral("You can view it"),
           fileId);
    transaction.commit();
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("message"), QStringLiteral("Shared with %1").arg(targetName)},
        {QStringLiteral("share"), QJsonObject{{QStringLiteral("file_id"), qint64{fileId}},
                                              {QStringLiteral("user_id"), qint64{targetUserId}},
                                              {QStringLiteral("permission_type"), permission}}}};
}

QJsonObject HubStore::sendByOfficeId(const Caller& caller, std::int64_t fileId,
                                     const QString& officeId) {
    const QString wanted = officeId.trimmed().toUpper();
    if (wanted.isEmpty())
        throw HubError(400, QStringLiteral("Enter the recipient's Office ID"));
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    Statement target =
        m_db.prepare("SELECT id, display_name, is_approved FROM users WHERE office_id = ?");
    target.bindAll(wanted);
    if (!target.step())
        throw HubError(404, QStringLiteral("No one has the Office ID %1").arg(wanted));
    const std::int64_t targetId = target.integer(0);
    const QString targetName = target.text(1);
    if (target.integer(2) != 1)
        throw HubError(400, QStringLiteral("%1 has not been approved yet").arg(targetName));
    if (targetId == caller.id)
        throw HubError(400, QStringLiteral("You cannot send a file to yourself"));

    // The recipient gets a copy of their own, at the top of their files.
    QFile source(QDir(filesDir()).filePath(file.storedName));
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a stored file");
    const QByteArray bytes = source.readAll();
    Database::Transaction transaction(m_db);
    const std::int64_t copyId = storeFile(targetId, std::nullopt, file.filename, bytes, now());
    notify(targetId, QStringLiteral("file_received"),
           QStringLiteral("%1 sent you \"%2\"").arg(caller.displayName, file.filename),
           QStringLiteral("It is in your files"), copyId);
    transaction.commit();
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("targetUser"), QJsonObject{{QStringLiteral("id"), qint64{targetId}},
                                                   {QStringLiteral("displayName"), targetName},
                                                   {QStringLiteral("officeId"), wanted}}},
        {QStringLiteral("file"), QJsonObject{{QStringLiteral("id"), qint64{copyId}},
                                             {QStringLiteral("filename"), file.filename}}}};
}

// ---- Notifications ----------------------------------------------------------------------------

void HubStore::notify(std::int64_t userId, const QString& type, const QString& title,
                      const std::optional<QString>& body, std::optional<std::int64_t> fileId) {
    m_db.prepare("INSERT INTO notifications (user_id, type, title, body, file_id, is_read, "
                 "created_at) VALUES (?, ?, ?, ?, ?, 0, ?)")
        .bindAll(userId, type, title, body, fileId, now())
        .run();
}

QJsonObject HubStore::notifications(const Caller& caller) {
    std::scoped_lock lock(m_mutex);
    Statement query = m_db.prepare("SELECT id, type, title, body, file_id, is_read, created_at "
                                   "FROM notifications WHERE user_id = ? "
                                   "ORDER BY created_at DESC, id DESC");
    query.bindAll(caller.id);
    QJsonArray list;
    qint64 unread = 0;
    while (query.step()) {
        const std::int64_t read = query.integer(5);
        if (read != 1)
            ++unread;
        list.append(QJsonObject{{QStringLiteral("id"), qint64{query.integer(0)}},
                                {QStringLiteral("type"), query.text(1)},
                                {QStringLiteral("title"), query.text(2)},
                                {QStringLiteral("body"), optionalText(query.optionalText(3))},
                                {QStringLiteral("file_id"), optionalId(query.optionalInteger(4))},
                                {QStringLiteral("is_read"), qint64{read}},
                                {QStringLiteral("created_at"), query.text(6)}});
    }
    return QJsonObject{{QStringLiteral("notifications"), list},
                       {QStringLiteral("unreadCount"), unread}};
}

void HubStore::markRead(const Caller& caller, std::int64_t notificationId) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("UPDATE notifications SET is_read = 1 WHERE id = ? AND user_id = ?")
        .bindAll(notificationId, caller.id)
        .run();
    if (m_db.changes() == 0)
        throw HubError(404, QStringLiteral("Notification not found"));
}

int HubStore::markAllRead(const Caller& caller) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("UPDATE notifications SET is_read = 1 WHERE user_id = ? AND is_read <> 1")
        .bindAll(caller.id)
        .run();
    return m_db.changes();
}

void HubStore::deleteNotification(const Caller& caller, std::int64_t notificationId) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("DELETE FROM notifications WHERE id = ? AND user_id = ?")
        .bindAll(notificationId, caller.id)
        .run();
    if (m_db.changes() == 0)
        throw HubError(404, QStringLiteral("Notification not found"));
}

// ---- PDF results ------------------------------------------------------------------------------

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
        throw HubError(404, QStringLiteral("This download link is invalid or has expired"));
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

// ---- Building an office -----------------------------------------------------------------------

std::int64_t HubStore::addUser(const NewUser& user) {
    const std::optional<QString> hash =
        user.password ? std::optional<QString>(secrets::hashPassword(*user.password))
                      : std::nullopt;
    std::scoped_lock lock(m_mutex);
    m_db.prepare("INSERT INTO users (username, display_name, role, is_approved, invite_code, "
                 "office_id, password_hash, password_is_seeded, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(user.username, user.displayName, user.role, user.approved ? 1 : 0, user.inviteCode,
                 user.officeId, hash, hash ? 1 : 0, now())
        .run();
    return m_db.lastInsertId();
}

std::int64_t HubStore::addFolder(std::int64_t ownerId, std::optional<std::int64_t> parentId,
                                 const QString& name) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("INSERT INTO folders (owner_id, parent_id, name, created_at) VALUES (?, ?, ?, ?)")
        .bindAll(ownerId, parentId, name, now())
        .run();
    return m_db.lastInsertId();
}

std::int64_t HubStore::addFile(std::int64_t ownerId, std::optional<std::int64_t> folderId,
                               const QString& filename, const QByteArray& bytes,
                               const QString& createdAt) {
    std::scoped_lock lock(m_mutex);
    return storeFile(ownerId, folderId, filename, bytes, createdAt);
}

void HubStore::addShare(std::int64_t fileId, std::int64_t userId, const QString& permission) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("INSERT INTO shares (file_id, user_id, permission_type, shared_by, created_at) "
                 "SELECT id, ?, ?, owner_id, ? FROM files WHERE id = ?")
        .bindAll(userId, permission, now(), fileId)
        .run();
}

void HubStore::addNotification(std::int64_t userId, const QString& type, const QString& title,
                               const std::optional<QString>& body,
                               std::optional<std::int64_t> fileId, bool read,
                               const QString& createdAt) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("INSERT INTO notifications (user_id, type, title, body, file_id, is_read, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bindAll(userId, type, title, body, fileId, read ? 1 : 0, createdAt)
        .run();
}

void HubStore::lockFile(std::int64_t fileId, std::int64_t userId) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("UPDATE files SET locked_by = ? WHERE id = ?").bindAll(userId, fileId).run();
}

QHash<QString, HubStore::PasswordState> HubStore::passwordStates() {
    std::scoped_lock lock(m_mutex);
    Statement query =
        m_db.prepare("SELECT username, password_hash IS NOT NULL, password_is_seeded FROM users");
    QHash<QString, PasswordState> states;
    while (query.step()) {
        states.insert(query.text(0), query.integer(1) == 0   ? PasswordState::None
                                     : query.integer(2) == 1 ? PasswordState::Seeded
                                                             : PasswordState::Own);
    }
    return states;
}
