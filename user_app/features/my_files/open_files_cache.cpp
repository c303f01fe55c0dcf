/*
 * Keeps downloaded copies on disk, one folder per file id, each beside a JSON note that says which
 * version of the file it is. A download goes through prepare(), which gives the path, and then
 * store(), which writes the note; a copy without a note is neither found nor counted. The notes
 * also hold a rising "used" number, by which makeRoom() picks what to remove. Apart from the root
 * path all state is on disk and is read again on each call, so nothing has to be loaded first.
 */
#include "features/my_files/open_files_cache.h"

#include "services/hub_errors.h"
#include "services/result_download.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QString noteName = QStringLiteral(".entry.json");

struct Entry {
    qint64 id = 0;
    QString path; // the copy
    qint64 size = 0;
    qint64 used = 0; // the order in which the copies were last used
};

// A note that is missing and one that does not parse both come back as an empty object, which the
// callers test with isEmpty().
QJsonObject readNote(const QString& folder) {
    QFile note(QDir(folder).filePath(noteName));
    if (!note.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(note.readAll()).object();
}

// Every copy with a note that names a file still there.
QList<Entry> entriesIn(const QString& root) {
    QList<Entry> entries;
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders) {
        bool isId = false;
        // A folder whose name is not a whole number is no copy: "12" gives id 12, "tmp" is passed
        // over.
        const qint64 id = folder.fileName().toLongLong(&isId);
        const QJsonObject note = readNote(folder.filePath());
        // When the note has no name, this path is the folder itself, which isFile() turns down.
        const QFileInfo copy(QDir(folder.filePath()).filePath(note.value("name").toString()));
        if (!isId || note.isEmpty() || !copy.isFile())
            continue;
        entries.append({id, copy.filePath(), copy.size(), note.value("used").toInteger()});
    }
    return entries;
}

void writeNote(const QString& folder, const QJsonObject& note) {
    // QSaveFile puts the new note in place only on commit(), so a write that fails midway leaves
    // the old note whole. Failure is not reported to the caller.
    QSaveFile out(QDir(folder).filePath(noteName));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(note).toJson(QJsonDocument::Compact));
        out.commit();
    }
}

// Later than every copy's use so far, so that two uses within a clock tick keep their order.
qint64 nextUse(const QString& root) {
    qint64 newest = 0;
    for (const Entry& entry : entriesIn(root))
        newest = std::max(newest, entry.used);
    // With 5000 as the newest use and a clock at 5000, or set back to 4000, the result is 5001.
    // The search reads the note of each copy under the root.
    return std::max(QDateTime::currentMSecsSinceEpoch(), newest + 1);
}

} // namespace

bool removeFolder(const QString& path) {
    // Windows refuses to remove a read-only file.
    QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        QFile::setPermissions(files.next(), QFile::ReadOwner | QFile::WriteOwner);
    // A folder that does not exist counts as removed and gives true; false means that something in
    // it could not be deleted.
    return QDir(path).removeRecursively();
}

OpenFilesCache::OpenFilesCache(QString root)
    : m_root(std::move(root)) {}

QString OpenFilesCache::defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/open-files");
}

QString OpenFilesCache::folderOf(qint64 id) const {
    return m_root + QLatin1Char('/') + QString::number(id);
}

std::optional<QString> OpenFilesCache::find(const FileRecord& file) const {
    if (!file.id)
        return std::nullopt;
    const QString folder = folderOf(*file.id);
    const QJsonObject note = readNote(folder);
    const QFileInfo copy(QDir(folder).filePath(note.value("name").toString()));
    // Note, disk and record must all agree. The size on disk shows a copy whose length has changed
    // since it was stored, and `updated_at` shows a newer version of the same length. A note
    // without a size reads as -1, which no file on disk can match.
    if (note.isEmpty() || !copy.isFile() || copy.size() != file.size ||
        note.value("size").toInteger(-1) != file.size ||
        note.value("updated_at").toString() != file.updatedAt)
        return std::nullopt;
    try {
        if (copy.fileName() != ResultDownload::savedName(file.name))
            return std::nullopt; // renamed on the hub
    } catch (const DownloadError&) {
        // A name that cannot be saved is only a miss here; prepare() makes the same call without a
        // catch, so the error reaches the caller there.
        return std::nullopt;
    }
    // Only "used" changes in the note, so the copy becomes the last that makeRoom() would remove.
    QJsonObject used = note;
    used.insert("used", nextUse(m_root));
    writeNote(folder, used);
    return copy.filePath();
}

QString OpenFilesCache::prepare(const FileRecord& file) const {
    // The name comes first because it may throw, and then no folder has been made and no copy
    // removed. Records without an id share the folder "0", and find() turns such records down.
    const QString name = ResultDownload::savedName(file.name);
    const QString folder = folderOf(file.id.value_or(0));
    if (!QDir().mkpath(folder))
        throw FileError(
            QStringLiteral("Could not make the folder %1").arg(QDir::toNativeSeparators(folder)));
    // Naming this id as the one to keep protects the folder just made and an older copy in it. A
    // negative size counts as 0.
    makeRoom(std::max<qint64>(file.size, 0), file.id.value_or(0));
    // A copy of an older version is writable again, so that the new one can replace it.
    QFile::setPermissions(QDir(folder).filePath(name), QFile::ReadOwner | QFile::WriteOwner);
    return QDir(folder).filePath(name);
}

void OpenFilesCache::store(const FileRecord& file, const QString& path) const {
    // The listing below includes hidden files, so the note shows up in it and has to be left out
    // by name.
    const QString folder = QFileInfo(path).path();
    // Copies of older versions under other names go.
    for (const QFileInfo& other : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (other.fileName() != noteName && other.filePath() != QFileInfo(path).filePath()) {
            QFile::setPermissions(other.filePath(), QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(other.filePath());
        }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The size and `updated_at` are the record's, not read from the disk, as find() compares them
    // with a later record. A download that came out at another length therefore never matches.
    writeNote(folder, QJsonObject{{"name", QFileInfo(path).fileName()},
                                  {"size", file.size},
                                  {"updated_at", file.updatedAt},
                                  {"used", nextUse(m_root)}});
    // A copy larger than the whole cache stays until the next one comes.
    makeRoom(0, file.id.value_or(0));
}

void OpenFilesCache::empty() const {
    removeFolder(m_root);
}

QString OpenFilesCache::member() const {
    QFile note(m_root + QStringLiteral("/.member"));
    return note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
}

void OpenFilesCache::setMember(const QString& member) const {
    // The root may not exist yet, or empty() may have removed it. The note lies beside the copy
    // folders, and entriesIn() lists only folders, so it is never taken for a copy.
    QDir().mkpath(m_root);
    QSaveFile note(m_root + QStringLiteral("/.member"));
    if (note.open(QIODevice::WriteOnly)) {
        note.write(member.toUtf8());
        note.commit();
    }
}

qint64 OpenFilesCache::bytes() const {
    qint64 total = 0;
    for (const Entry& entry : entriesIn(m_root))
        total += entry.size;
    return total;
}

void OpenFilesCache::makeRoom(qint64 incoming, qint64 keep) const {
    QList<Entry> entries = entriesIn(m_root);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.used < b.used; });
    // Sizes count from the disk, with the incoming bytes on top. With copies of 900, 800 and 700
    // MiB, oldest first, and 300 incoming, the total is 2700 against a limit of 2048: the first
    // goes, 1800 remain, and the loop stops.
    qint64 total = incoming;
    for (const Entry& entry : std::as_const(entries))
        total += entry.size;
    for (const Entry& entry : std::as_const(entries)) {
        if (total <= kMaxBytes)
            break;
        // The kept copy is passed over but its size still counts, so newer copies may go in its
        // place.
        if (entry.id == keep)
            continue;
        removeFolder(folderOf(entry.id));
        total -= entry.size;
    }
}
