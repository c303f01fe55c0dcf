// The store's files and folders: listings, uploads, moves, deletions and edit locks.

#include "hub_store.h"
#include "hub_store_detail.h"
#include "refusal.h"
#include "secrets.h"

#include <QFileInfo>
#include <map>
#include <string>

using store_detail::foldedName;
using store_detail::mimeTypeFor;
using store_detail::openForReading;
using store_detail::optionalId;
using store_detail::requireDone;
using store_detail::UncommittedFiles;

namespace {

constexpr int kMaximumNameLength = 255; // bytes, as most file systems allow
// Counted in UTF-16 units with the dot included, so ".txt" counts 4. cleanName treats a longer
// tail as part of the stem, which may then be cut.
constexpr int kMaximumExtensionLength = 16;
constexpr int kMaximumSearchResults = 500;
// Three methods share this bound and must agree on it: createFolder refuses to go past it,
// folderTree stops descending at it, and breadcrumbOf stops climbing at it.
constexpr int kMaximumFolderDepth = 64;

// Names are shown, never used as paths; still, control characters have no place in them.
// A name longer than kMaximumNameLength bytes (UTF-8) keeps its extension and loses the end of
// its stem, never half a character.
QString cleanName(const QString& name) {
    // An empty result means that nothing usable was left. createFolder refuses it, while upload
    // puts "unnamed" in its place.
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        // Works on single UTF-16 units. The halves of a surrogate pair have a category of their
        // own, so characters outside the basic plane pass through whole.
        if (c.category() != QChar::Other_Control)
            cleaned.append(c);
    }
    // Trimmed only after the control characters are gone, since one at either end would otherwise
    // shield the spaces beside it.
    cleaned = cleaned.trimmed();
    if (cleaned == QStringLiteral(".") || cleaned == QStringLiteral(".."))
        return {};
    if (cleaned.toUtf8().size() <= kMaximumNameLength)
        return cleaned;
    // A dot at position 0 does not count, so ".profile" is all stem; a name without a dot gives -1
    // and is all stem too.
    const qsizetype dot = cleaned.lastIndexOf(QLatin1Char('.'));
    const QString extension =
        dot > 0 && cleaned.size() - dot <= kMaximumExtensionLength ? cleaned.mid(dot) : QString();
    // The extension is paid for first and the stem gets the rest. With ".pdf" the room is 255 - 4
    // = 251 bytes, so a stem of two-byte letters keeps 125 of them (250 bytes) and the last byte
    // stays unused.
    qsizetype room = kMaximumNameLength - extension.toUtf8().size();
    QString stem;
    for (const QChar* c = cleaned.constData();
         c < cleaned.constData() + cleaned.size() - extension.size();) {
        // A surrogate pair is measured and copied as one character: two units, four bytes in
        // UTF-8.
        const qsizetype units = c->isHighSurrogate() ? 2 : 1;
        const qsizetype bytes = QString(c, units).toUtf8().size();
        // Stops at the first character that does not fit, even if a later one is smaller, so that
        // the stem stays an unbroken beginning of the name.
        if (bytes > room)
            break;
        stem.append(c, units);
        room -= bytes;
        c += units;
    }
    // The cut may fall just behind a space. Trimming again only shortens the stem, so the byte
    // limit still holds.
    return stem.trimmed() + extension;
}

QJsonArray jsonArray(const std::vector<FileRecord>& records) {
    QJsonArray array;
    for (const FileRecord& record : records)
        array.append(record.toJson());
    return array;
}

} // namespace

// The gate for work on a single file: moveFile, deleteFile, fileContent and setLocked all begin
// here. It joins the caller's own share, if there is one, and accepts the row for the owner or for
// a share. Passing means only that the caller may see the file; the right to change it is checked
// by each of those methods. It takes no lock itself, so m_mutex must already be held.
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
        throw Refusal(404, QStringLiteral("File not found"));
    return Visible{query.integer(0),         query.integer(1), query.text(2),        query.text(3),
                   query.optionalInteger(4), query.text(5),    query.optionalText(6)};
}

// Builds each listing and each single record from one query. `where` is pasted into the SQL, so it
// must be fixed text from the code; a value belongs in `argument`, which `where` refers to as ?2.
// The parentheses around it keep an OR inside `where` from widening the visibility condition in
// front of it. Rows come newest first, with the id deciding between equal times, as the files of
// one upload have. m_mutex must be held.
std::vector<FileRecord> HubStore::fileRecords(const Caller& caller, const char* where,
                                              const FileArgument& argument, int limit) {
    const std::string sql =
        std::string("SELECT f.id, f.filename, f.file_size, f.owner_id, o.display_name, "
                    "f.folder_id, f.locked_by, l.display_name, f.created_at, f.updated_at, "
                    "s.permission_type, b.display_name, s.created_at FROM files f "
                    "JOIN users o ON o.id = f.owner_id "
                    "LEFT JOIN users l ON l.id = f.locked_by "
                    "LEFT JOIN shares s ON s.file_id = f.id AND s.user_id = ?1 "
                    "LEFT JOIN users b ON b.id = s.shared_by "
                    "WHERE (f.owner_id = ?1 OR s.user_id IS NOT NULL) AND (") +
        where + ") ORDER BY f.created_at DESC, f.id DESC" +
        // Only when there is one: any LIMIT, even one that takes all, makes SQLite sort with a
        // limit, which costs a whole listing half as long again.
        (limit >= 0 ? " LIMIT ?3" : "");
    Statement query = m_db.prepare(sql.c_str());
    query.bind(1, caller.id);
    // ?2 is bound only when the argument carries a number or a text. Conditions such as the one in
    // myFiles do not mention ?2, and SQLite reports an error for an index above the highest in the
    // statement. ?3 follows the same rule: it exists only when the LIMIT was added.
    if (const auto* number = std::get_if<std::int64_t>(&argument))
        query.bind(2, *number);
    else if (const auto* text = std::get_if<QString>(&argument))
        query.bind(2, *text);
    if (limit >= 0)
        query.bind(3, limit);

    std::vector<FileRecord> records;
    while (query.step()) {
        FileRecord& record = records.emplace_back();
        record.id = query.integer(0);
        record.filename = query.text(1);
        record.fileSize = query.integer(2);
        record.mimeType = mimeTypeFor(record.filename);
        record.ownerId = query.integer(3);
        record.own = record.ownerId == caller.id;
        // The caller's own lock does not count as a lock by another, but the holder's name is
        // filled in for both.
        const std::optional<std::int64_t> lockedBy = query.optionalInteger(6);
        record.lockedByOther = lockedBy && *lockedBy != caller.id;
        if (lockedBy)
            record.lockedByName = query.text(7);
        // Ownership goes before a share, so an owner reads "owner" whatever the joined share says.
        record.permissionType = record.own ? QStringLiteral("owner") : query.text(10);
        record.createdAt = query.text(8);
        record.updatedAt = query.text(9);
        // The folder is part of the owner's tree and is told to the owner only. Everyone else
        // learns whose file it is, who shared it and when.
        if (record.own) {
            record.folderId = query.optionalInteger(5);
        } else {
            record.ownerName = query.text(4);
            record.sharedByName = query.text(11);
            record.sharedAt = query.text(12);
        }
    }
    return records;
}

// Lists the caller's files from all folders at once, since the condition names no folder.
std::vector<FileRecord> HubStore::myFiles(const Caller& caller) {
    std::scoped_lock lock(m_mutex);
    return fileRecords(caller, "f.owner_id = ?1");
}

// fileRecords already demands ownership or a share, so ruling out the caller's own files leaves
// exactly those shared with them.
std::vector<FileRecord> HubStore::sharedWithMe(const Caller& caller) {
    std::scoped_lock lock(m_mutex);
    return fileRecords(caller, "f.owner_id <> ?1");
}

// Covers own and shared files alike, since the visibility condition comes from fileRecords. A
// blank query answers with nothing, because every name holds the empty text. When more files match
// than the limit allows, the newest are kept.
QJsonArray HubStore::search(const Caller& caller, const QString& query) {
    const QString needle = query.trimmed();
    if (needle.isEmpty())
        return {};
    // Names are matched folded (foldedName), not with LIKE, which folds the case of ASCII
    // letters only and treats % and _ as wildcards; instr compares the UTF-8 bytes, which finds
    // the same places as comparing the characters.
    std::vector<FileRecord> found;
    {
        std::scoped_lock lock(m_mutex);
        found = fileRecords(caller, "instr(f.filename_folded, ?2) > 0", foldedName(needle),
                            kMaximumSearchResults);
    }
    return jsonArray(found);
}

// Reads all of the caller's folders in one query, then links them in memory after the lock is
// released. file_count covers the files directly in a folder, not those in its subfolders.
QJsonArray HubStore::folderTree(const Caller& caller) {
    struct Node {
        QJsonObject record;
        std::optional<std::int64_t> parent;
    };
    // The map finds a folder by id but sorts by id; `order` keeps the name order in which the
    // query returned the rows.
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
    // A multimap keeps entries with equal keys in the order of insertion, so filling it along
    // `order` leaves siblings sorted by name.
    std::multimap<std::int64_t, std::int64_t> children; // parent -> child, in name order
    std::vector<std::int64_t> roots;
    for (const std::int64_t id : order) {
        const auto parent = nodes[id].parent;
        // A folder whose parent is not among the caller's own folders becomes a root instead of
        // vanishing from the tree.
        if (parent && nodes.count(*parent))
            children.emplace(*parent, id);
        else
            roots.push_back(id);
    }
    // A lambda cannot name itself, so it receives itself as `self`. Roots start at depth 0.
    const auto build = [&](const auto& self, std::int64_t id, int depth) -> QJsonObject {
        QJsonObject record = nodes[id].record;
        QJsonArray kids;
        // At the limit the folder itself still appears, with an empty "children" array.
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

// Serves as the ownership check as well as the record: createFolder (through breadcrumbOf),
// moveFile and upload rely on its 404. A folder of another user answers like one that does not
// exist. m_mutex must be held.
QJsonObject HubStore::folderRecord(std::int64_t ownerId, std::int64_t folderId) {
    Statement query =
        m_db.prepare("SELECT d.id, d.name, d.parent_id, d.created_at, "
                     "(SELECT COUNT(*) FROM files f WHERE f.folder_id = d.id) FROM folders d "
                     "WHERE d.id = ? AND d.owner_id = ?");
    query.bindAll(folderId, ownerId);
    if (!query.step())
        throw Refusal(404, QStringLiteral("Folder not found"));
    return QJsonObject{{QStringLiteral("id"), qint64{query.integer(0)}},
                       {QStringLiteral("name"), query.text(1)},
                       {QStringLiteral("parent_id"), optionalId(query.optionalInteger(2))},
                       {QStringLiteral("created_at"), query.text(3)},
                       {QStringLiteral("file_count"), qint64{query.integer(4)}}};
}

QJsonObject HubStore::folderContents(const Caller& caller, std::int64_t folderId) {
    std::scoped_lock lock(m_mutex);
    // Read first, so that a folder the caller does not own throws before anything is listed.
    const QJsonObject folder = folderRecord(caller.id, folderId);
    QJsonArray subfolders;
    Statement query = m_db.prepare("SELECT id FROM folders WHERE parent_id = ? AND owner_id = ? "
                                   "ORDER BY name COLLATE NOCASE, id");
    query.bindAll(folderId, caller.id);
    while (query.step())
        subfolders.append(folderRecord(caller.id, query.integer(0)));
    return QJsonObject{
        {QStringLiteral("folder"), folder},
        {QStringLiteral("folders"), subfolders},
        {QStringLiteral("files"),
         jsonArray(fileRecords(caller, "f.owner_id = ?1 AND f.folder_id = ?2", folderId))}};
}

QJsonArray HubStore::breadcrumb(const Caller& caller, std::int64_t folderId) {
    std::scoped_lock lock(m_mutex);
    return breadcrumbOf(caller, folderId);
}

// Climbs from the folder to its root and puts each step in front, so folder 7 inside 3 inside 1
// gives 1, 3, 7. Kept apart from breadcrumb, which takes m_mutex, so that createFolder can call it
// under the lock it already holds.
QJsonArray HubStore::breadcrumbOf(const Caller& caller, std::int64_t folderId) {
    QJsonArray path;
    std::optional<std::int64_t> next = folderId;
    // The size limit also ends the climb if parent ids ever form a loop.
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
        throw Refusal(400, QStringLiteral("Enter a folder name"));
    std::scoped_lock lock(m_mutex);
    // The path includes the parent itself, so its size is the parent's level: under a parent at
    // level 63 the new folder becomes level 64, and under one at level 64 it is refused. The walk
    // also throws 404 for a parent the caller does not own.
    if (parentId) {
        // The tree and the breadcrumb follow at most kMaximumFolderDepth levels.
        if (breadcrumbOf(caller, *parentId).size() >= kMaximumFolderDepth)
            throw Refusal(400, QStringLiteral("Folders cannot be nested any deeper"));
    }
    // IS, not =, because a comparison with = NULL is never true and two top-level folders of one
    // name would go unnoticed. NOCASE folds ASCII letters only: "Docs" clashes with "docs", but
    // "É" does not clash with "é".
    Statement existing = m_db.prepare(
        "SELECT COUNT(*) FROM folders WHERE owner_id = ? AND parent_id IS ? AND name = ? "
        "COLLATE NOCASE");
    // COUNT yields a row even when nothing matches, so the result of step() needs no check.
    existing.bindAll(caller.id, parentId, cleaned).step();
    if (existing.integer(0) > 0)
        throw Refusal(409,
                      QStringLiteral("A folder named \"%1\" already exists here").arg(cleaned));
    m_space.requireRoom();
    m_db.prepare("INSERT INTO folders (owner_id, parent_id, name, created_at) VALUES (?, ?, ?, ?)")
        .bindAll(caller.id, parentId, cleaned, now())
        .run();
    // The last inserted id belongs to this folder because the lock has been held since the INSERT.
    return folderRecord(caller.id, m_db.lastInsertId());
}

// Without a folder id the file goes to the top level. Someone who cannot see the file gets 404,
// and someone it is shared with gets 403. An edit lock does not stand in the way, as only the
// folder changes.
QJsonObject HubStore::moveFile(const Caller& caller, std::int64_t fileId,
                               std::optional<std::int64_t> folderId) {
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    if (!file.ownedBy(caller))
        throw Refusal(403, QStringLiteral("Only the file's owner can move it"));
    if (folderId)
        (void)folderRecord(caller.id, *folderId); // the caller's own folder, or 404
    m_space.requireRoom();
    m_db.prepare("UPDATE files SET folder_id = ? WHERE id = ?").bindAll(folderId, fileId).run();
    // at(0) finds a record because visibleFile has just shown the row to exist and the lock is
    // still held. Reading it again returns the new folder.
    return fileRecords(caller, "f.id = ?2", fileId).at(0).toJson();
}

void HubStore::deleteFile(const Caller& caller, std::int64_t fileId) {
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    if (!file.ownedBy(caller))
        throw Refusal(403, QStringLiteral("Only the file's owner can delete it"));
    // Even the owner has to wait for another user's edit, or end that lock first through
    // setLocked. The owner's own lock does not prevent the delete.
    if (file.lockedByOtherThan(caller))
        throw Refusal(
            409,
            QStringLiteral("\"%1\" is being edited by %2").arg(file.filename, file.lockedByName));
    // A full disk still takes a delete, which makes room. The file goes once the record's
    // removal is committed: a crash in between leaves an orphan, which the next start removes.
    m_space.usingReserve([&] {
        m_db.prepare("DELETE FROM files WHERE id = ?").bindAll(fileId).run();
        QFile::remove(QDir(filesDir()).filePath(file.storedName));
    });
}

// The common path of upload and addFile; `write` decides how the bytes reach the new path. It
// commits nothing: the caller needs an open transaction and must finish with written.commit(), or
// the file is removed again.
std::int64_t HubStore::storeFile(UncommittedFiles& written, std::int64_t ownerId,
                                 std::optional<std::int64_t> folderId, const QString& filename,
                                 const QString& createdAt,
                                 const std::function<disk::Outcome(const QString& path)>& write) {
    const QString storedName = secrets::newStoredName();
    const QString path = QDir(filesDir()).filePath(storedName);
    // Registered before the write, so that a file left half-written by a failure is removed as
    // well.
    written.add(path);
    requireDone(write(path), "write a stored file");
    // The size is taken from the file on disk, so this has to follow the write. filename_folded
    // must be stored along with filename, since search looks at the folded name only.
    m_db.prepare("INSERT INTO files (owner_id, folder_id, filename, filename_folded, stored_name, "
                 "file_size, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(ownerId, folderId, filename, foldedName(filename), storedName,
                 std::int64_t{QFileInfo(path).size()}, createdAt, createdAt)
        .run();
    return m_db.lastInsertId();
}

// All or nothing: if one part fails, the files already placed are removed and none of the records
// is committed.
QJsonArray HubStore::upload(const Caller& caller, const std::vector<ReceivedFile>& files,
                            std::optional<std::int64_t> folderId) {
    if (files.empty())
        throw Refusal(400, QStringLiteral("No files were uploaded"));
    std::scoped_lock lock(m_mutex);
    if (folderId)
        (void)folderRecord(caller.id, *folderId); // the caller's own folder, or 404
    m_space.requireRoom();
    Database::Transaction transaction(m_db);
    // Declared after the transaction and therefore destroyed before it, so after a failure the
    // files are removed while the transaction object still exists.
    UncommittedFiles written(filesDir());
    // One time for the whole batch. Listings then order its files by id, the last one uploaded
    // first.
    const QString createdAt = now();
    std::vector<std::int64_t> ids;
    for (const ReceivedFile& file : files) {
        QString name = cleanName(file.name);
        if (name.isEmpty())
            name = QStringLiteral("unnamed");
        // The part reached the device as it was received; the move keeps its bytes.
        ids.push_back(
            storeFile(written, caller.id, folderId, name, createdAt,
                      [&file](const QString& path) { return disk::rename(file.path, path); }));
    }
    // The records for the answer are read only after this commit, in the order of the upload.
    written.commit(transaction);
    QJsonArray records;
    for (const std::int64_t id : ids)
        records.append(fileRecords(caller, "f.id = ?2", id).at(0).toJson());
    return records;
}

// Being able to see the file is enough: a view-only share may read it, and so may anyone it is
// shared with while another user holds the edit lock. The file is opened under m_mutex, so
// deleteFile cannot come between the lookup and the opening.
OpenedFile HubStore::fileContent(const Caller& caller, std::int64_t fileId) {
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    return OpenedFile{openForReading(QDir(filesDir()).filePath(file.storedName)), file.filename,
                      mimeTypeFor(file.filename)};
}

// Sets or clears the edit lock, for the owner or a share with "edit" only. That check comes first,
// so a holder whose share has since become view-only cannot release the lock; the owner still can.
QJsonObject HubStore::setLocked(const Caller& caller, std::int64_t fileId, bool locked) {
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    if (!file.editableBy(caller))
        throw Refusal(403, QStringLiteral("You may only view this file"));
    if (locked) {
        // A holder who locks again passes this check, and the same id is written once more.
        if (file.lockedByOtherThan(caller))
            throw Refusal(409, QStringLiteral("\"%1\" is being edited by %2")
                                   .arg(file.filename, file.lockedByName));
        m_space.requireRoom();
        m_db.prepare("UPDATE files SET locked_by = ? WHERE id = ?")
            .bindAll(caller.id, fileId)
            .run();
    } else {
        // The holder ends their edit; the owner may also take back a lock left behind.
        if (file.lockedByOtherThan(caller) && !file.ownedBy(caller))
            throw Refusal(403, QStringLiteral("\"%1\" is being edited by %2")
                                   .arg(file.filename, file.lockedByName));
        // Unlocking a file that nobody holds also gets here and changes nothing.
        m_space.requireRoom();
        m_db.prepare("UPDATE files SET locked_by = NULL WHERE id = ?").bindAll(fileId).run();
    }
    return fileRecords(caller, "f.id = ?2", fileId).at(0).toJson();
}

// Takes the name and the parent as given. The checks of createFolder for a clean name, duplicates,
// depth and ownership do not run here, so the caller answers for them.
std::int64_t HubStore::addFolder(std::int64_t ownerId, std::optional<std::int64_t> parentId,
                                 const QString& name) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("INSERT INTO folders (owner_id, parent_id, name, created_at) VALUES (?, ?, ?, ?)")
        .bindAll(ownerId, parentId, name, now())
        .run();
    return m_db.lastInsertId();
}

// Stores bytes from memory through the same steps as an upload, but the name is not cleaned and
// the creation time is the caller's choice.
std::int64_t HubStore::addFile(std::int64_t ownerId, std::optional<std::int64_t> folderId,
                               const QString& filename, const QByteArray& bytes,
                               const QString& createdAt) {
    std::scoped_lock lock(m_mutex);
    Database::Transaction transaction(m_db);
    UncommittedFiles written(filesDir());
    const std::int64_t id =
        storeFile(written, ownerId, folderId, filename, createdAt,
                  [&bytes](const QString& path) { return disk::writeFile(path, bytes); });
    written.commit(transaction);
    return id;
}

// Sets the lock without asking who holds it or whether the user may edit. An unknown file id
// matches no row and passes silently.
void HubStore::lockFile(std::int64_t fileId, std::int64_t userId) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("UPDATE files SET locked_by = ? WHERE id = ?").bindAll(userId, fileId).run();
}
