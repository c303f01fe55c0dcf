// The store's schema and data folder; its parts live in the hub_store_*.cpp files beside it.

#include "hub_store.h"

#include "hub_store_detail.h"
#include "refusal.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <stdexcept>
#include <string>

namespace {

// Run at every opening, hence IF NOT EXISTS throughout. That also means an existing table is never
// altered here: a new column needs a step in migrate() as well. A NULL folder_id or parent_id
// stands for the top level, and a NULL filename_folded marks a row that migrate() still has to
// fill. Deleting a folder takes its subfolders along but only moves its files to the top. SQLite
// applies these ON DELETE rules only on a connection with foreign_keys switched on. The key of
// shares allows one permission per file and user.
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
    filename_folded TEXT,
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

// Made once the database has every column (migrate). The search goes through the files newest
// first and stops at its limit, reading only this index until a name matches.
constexpr const char* kIndexes = R"sql(
CREATE INDEX IF NOT EXISTS files_by_age ON files (created_at, id, owner_id, filename_folded);
)sql";

// The data folder, created first.
QString createdFolder(const QString& dataDir) {
    // mkpath also succeeds when the folder is already there, so opening an existing store passes
    // through here too.
    if (!QDir().mkpath(dataDir))
        throw std::runtime_error("cannot create " + dataDir.toStdString());
    return dataDir;
}

} // namespace

namespace store_detail {

// Goes by the name alone and never reads the content. The table is built once, on the first call.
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
    // Takes what follows the last dot, in lower case: "plan.v2.PDF" gives "pdf". A name without a
    // dot is looked up whole, so "README" falls to the default type.
    const QString extension = filename.section(QLatin1Char('.'), -1).toLower();
    return types.value(extension, QStringLiteral("application/octet-stream"));
}

// Folds case one code point at a time, so the length in code points stays the same: "Ä" becomes
// "ä", but "ß" does not become "ss". Stored folded names depend on this mapping; after a change to
// it, existing rows keep their old form, as migrate() fills only NULL ones.
QString foldedName(const QString& name) {
    QString folded;
    folded.reserve(name.size());
    // Pair by pair, so that a surrogate without its other half stays as it is.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            // Half a pair has no case of its own, so the two are joined first: D801 DC00 is
            // U+10400, which folds to U+10428 and is appended as D801 DC28.
            folded.append(
                QChar::fromUcs4(QChar::toCaseFolded(QChar::surrogateToUcs4(c, name.at(i + 1)))));
            // The low half is used up already; without this step it would be appended a second
            // time.
            ++i;
        } else {
            folded.append(c.toCaseFolded());
        }
    }
    return folded;
}

// The cast is needed where std::int64_t is long, which matches no QJsonValue constructor exactly
// and would make the call ambiguous.
QJsonValue optionalId(const std::optional<std::int64_t>& id) {
    return id ? QJsonValue(qint64{*id}) : QJsonValue(QJsonValue::Null);
}

// An absent text becomes JSON null, while an empty one stays an empty string, so clients can tell
// them apart.
QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The shared pointer lets the open file outlive the call that looked it up, as OpenedFile needs
// while the answer is being sent. Failing to open is an internal error, not a Refusal, because the
// store itself chose the path.
std::shared_ptr<QFile> openForReading(const QString& path) {
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open a stored file: " + path.toStdString());
    return file;
}

// Turns the outcome of a disk operation into an exception unless it is Done. `what` completes
// "cannot ...", so it should read as a verb phrase.
void requireDone(disk::Outcome outcome, const char* what) {
    if (outcome == disk::Outcome::NoSpace)
        throw diskFull();
    if (outcome != disk::Outcome::Done)
        throw std::runtime_error(std::string("cannot ") + what);
}

// Runs on every way out, including an exception. After a successful commit the list is empty and
// nothing is removed.
UncommittedFiles::~UncommittedFiles() {
    for (const QString& path : m_paths)
        QFile::remove(path);
}

void UncommittedFiles::commit(Database::Transaction& transaction) {
    // The folder is flushed before the records are committed, so that after a power cut no
    // committed record names a file whose directory entry was lost. A crash between the two steps
    // leaves only an unnamed file, which the next opening removes. With no new files there is
    // nothing to flush.
    if (!m_paths.empty() && !disk::syncFolder(m_folder))
        throw std::runtime_error("cannot flush " + m_folder.toStdString());
    transaction.commit();
    // Only reached once the commit has returned; if it throws, the paths are still listed and the
    // destructor removes the files.
    m_paths.clear();
}

} // namespace store_detail

// m_dir is declared first and so initialised first: createdFolder has made the data folder by the
// time the reserve and the database are placed in it. The body takes no lock around its own
// queries, as no other thread can hold the store yet.
HubStore::HubStore(const QString& dataDir, std::chrono::seconds downloadLifetime, HubClock clock)
    : m_dir(createdFolder(dataDir))
    , m_downloadLifetime(downloadLifetime)
    , m_clock(std::move(clock))
    , m_space(m_dir.filePath(QStringLiteral("reserve")))
    , m_db(m_dir.filePath(QStringLiteral("hub.sqlite3"))) {
    for (const QString& sub : {filesDir(), resultsDir(), workDir()}) {
        if (!QDir().mkpath(sub))
            throw std::runtime_error("cannot create " + sub.toStdString());
    }
    // The order of these three matters: the tables must exist before migrate() reads their
    // columns, and files_by_age names filename_folded, which an older files table gains only in
    // migrate().
    m_db.execute(kSchema);
    migrate();
    m_db.execute(kIndexes);
    // Makes the entries of the new subfolders and the database file last through a power cut.
    if (!disk::syncFolder(m_dir.path()))
        throw std::runtime_error("cannot flush " + m_dir.path().toStdString());
    // Work left behind by a run that stopped in the middle of a job.
    QDir(workDir()).removeRecursively();
    QDir().mkpath(workDir());
    // A run that stopped between writing a file and committing its record, or between removing
    // a record and its file, left a file that nothing names.
    m_orphansRemoved = removeUnnamed(filesDir(), "SELECT stored_name FROM files") +
                       removeUnnamed(resultsDir(), "SELECT stored_name FROM downloads");
    sweepExpiredDownloads();
    // Comes last, when the leftovers and expired results have given their space back.
    m_space.refill();
}

// Can run at every opening: with the column present and no NULL left in it, it changes nothing.
// Adding the column and filling it share one transaction, so a failure undoes both.
void HubStore::migrate() {
    bool hasFolded = false;
    Statement columns = m_db.prepare("SELECT name FROM pragma_table_info('files')");
    while (columns.step())
        hasFolded = hasFolded || columns.text(0) == QStringLiteral("filename_folded");
    Database::Transaction transaction(m_db);
    if (!hasFolded)
        m_db.execute("ALTER TABLE files ADD COLUMN filename_folded TEXT");
    // The rows are gathered before any is updated, because the query selects on the very column
    // that the updates change.
    std::vector<std::pair<std::int64_t, QString>> unfolded;
    Statement names = m_db.prepare("SELECT id, filename FROM files WHERE filename_folded IS NULL");
    while (names.step())
        unfolded.emplace_back(names.integer(0), names.text(1));
    // Done here rather than in SQL because SQLite's built-in lower() folds only ASCII letters.
    for (const auto& [id, name] : unfolded)
        m_db.prepare("UPDATE files SET filename_folded = ? WHERE id = ?")
            .bindAll(store_detail::foldedName(name), id)
            .run();
    transaction.commit();
}

// `namedIn` must return the stored name in its first column and cover every file that is to stay:
// if it yields no rows, the whole folder is emptied.
int HubStore::removeUnnamed(const QString& folder, const char* namedIn) {
    QSet<QString> named;
    Statement query = m_db.prepare(namedIn);
    while (query.step())
        named.insert(query.text(0));
    int removed = 0;
    const QDir dir(folder);
    // Hidden files are listed too, so a leftover whose name starts with a dot is also found.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        // A file that cannot be removed is not counted and does not stop the opening; it is tried
        // again next time.
        if (!named.contains(name) && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

// Takes m_mutex, which is not recursive, so code that already holds the lock must call
// m_space.requireRoom() directly.
void HubStore::requireRoom() {
    std::scoped_lock lock(m_mutex);
    m_space.requireRoom();
}

// Whole seconds in a fixed layout ending in Z, as in "1970-01-01T00:00:00Z" for 0. Texts of this
// form sort by time, which the index on created_at relies on.
QString HubStore::now() const {
    return QDateTime::fromSecsSinceEpoch(unixNow(), Qt::UTC).toString(Qt::ISODate);
}

// Fractions are cut off, not rounded: 1.9 seconds after 1970 began gives 1.
std::int64_t HubStore::unixNow() const {
    return std::chrono::duration_cast<std::chrono::seconds>(m_clock().time_since_epoch()).count();
}

bool HubStore::isEmpty() {
    std::scoped_lock lock(m_mutex);
    Statement query = m_db.prepare("SELECT COUNT(*) FROM users");
    // COUNT(*) yields one row even for an empty table, so there is a value to read after this
    // step.
    query.step();
    return query.integer(0) == 0;
}

// Stricter than !isEmpty(): a store whose only administrator is not yet approved is neither empty
// nor initialized.
bool HubStore::isInitialized() {
    std::scoped_lock lock(m_mutex);
    Statement query =
        m_db.prepare("SELECT COUNT(*) FROM users WHERE role = 'admin' AND is_approved = 1");
    query.step();
    return query.integer(0) > 0;
}
