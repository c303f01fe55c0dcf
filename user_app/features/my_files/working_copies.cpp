/*
 * Keeps the editable copies and tells whether one was changed by comparing its size and
 * modification time with a note beside it. prepare() gives the path to download to, adopt() then
 * records the finished file as the unchanged state, and watch() starts the reports; markUploaded()
 * moves that state forward after an upload. The notes are on disk, so changes made while the
 * client was not running are found too. Only the list of watched paths is held in memory.
 */
#include "features/my_files/working_copies.h"

#include "features/my_files/open_files_cache.h"
#include "services/hub_errors.h"
#include "services/hub_json.h"
#include "services/result_download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString noteName = QStringLiteral(".copy.json");

QString notePath(const QString& copy) {
    return QFileInfo(copy).path() + QLatin1Char('/') + noteName;
}

QJsonObject noteIn(const QString& folder) {
    QFile note(folder + QLatin1Char('/') + noteName);
    if (!note.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(note.readAll()).object();
}

QJsonObject readNote(const QString& copy) {
    return noteIn(QFileInfo(copy).path());
}

// The copy that the folder's note names; empty without a note.
QString copyIn(const QString& folder) {
    const QString name = noteIn(folder).value("name").toString();
    return name.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

void writeNote(const QString& copy, QJsonObject note) {
    // Once the folder is watched, replacing the note wakes the folder handler in the constructor
    // as well. That handler ends in check(), which stays silent when the copy matches its new
    // note.
    QSaveFile out(notePath(copy));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(note).toJson(QJsonDocument::Compact));
        out.commit();
    }
}

} // namespace

WorkingCopies::WorkingCopies(QString root, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root)) {
    // An editor that saves by writing a new file and renaming it over the old one is heard
    // through the folder.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &WorkingCopies::check);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
        for (const QString& file : m_watcher.files())
            if (QFileInfo(file).path() == folder)
                check(file);
        // The watcher drops a file that is deleted or renamed away, so after a save by replacement
        // the new file is no longer watched. It is added again here, and checked at once because
        // its change came before the new watch.
        const QString copy = copyIn(folder);
        if (!copy.isEmpty() && !m_watcher.files().contains(copy) && QFileInfo(copy).isFile()) {
            m_watcher.addPath(copy);
            check(copy);
        }
    });
}

QString WorkingCopies::defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/working-copies");
}

void WorkingCopies::removeUnchanged(const QString& root) {
    // Goes by the notes on disk alone, so copies left from earlier runs are judged too, without a
    // WorkingCopies object.
    for (const QFileInfo& folder : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString copy = copyIn(folder.filePath());
        if (copy.isEmpty() || !QFileInfo(copy).isFile() || !holdsChanges(copy))
            removeFolder(folder.filePath());
    }
}

std::optional<QString> WorkingCopies::changedCopy(const FileRecord& file) const {
    if (!file.id)
        return std::nullopt;
    const QString folder = m_root + QLatin1Char('/') + QString::number(*file.id);
    const QString copy = copyIn(folder);
    // isFile() has to come before holdsChanges(): a missing file has size 0, which would look like
    // a change against a note of, say, 500 bytes.
    if (!copy.isEmpty() && QFileInfo(copy).isFile() && holdsChanges(copy))
        return copy;
    return std::nullopt;
}

QString WorkingCopies::prepare(const FileRecord& file) const {
    // A name that cannot be saved throws before any folder is made.
    const QString name = ResultDownload::savedName(file.name);
    const QString folder = m_root + QLatin1Char('/') + QString::number(file.id.value_or(0));
    if (!QDir().mkpath(folder))
        throw FileError(
            QStringLiteral("Could not make the folder %1").arg(QDir::toNativeSeparators(folder)));
    return QDir(folder).filePath(name);
}

void WorkingCopies::adopt(const FileRecord& file, const QString& path,
                          std::optional<qint64> folderId) {
    // Size and time are read from the disk, not from the record, because holdsChanges() compares
    // them with the disk later. So the download must be complete by now. "name" is the name on
    // disk, while "filename" keeps the hub's own, which check() reports.
    const QFileInfo now(path);
    QJsonObject note{{"name", now.fileName()},
                     {"filename", file.name},
                     {"size", now.size()},
                     {"modified", now.lastModified().toMSecsSinceEpoch()}};
    // Without a folder the key is left out, so that folderOf() gives none.
    if (folderId)
        note.insert("folder_id", *folderId);
    writeNote(path, note);
}

void WorkingCopies::watch(const QString& path) {
    // The file's own watch hears writes in place, the folder's hears replacements. Paths are
    // compared as text, so a copy should be given in the same form each time.
    if (!m_watcher.files().contains(path))
        m_watcher.addPath(path);
    if (!m_watcher.directories().contains(QFileInfo(path).path()))
        m_watcher.addPath(QFileInfo(path).path());
}

void WorkingCopies::markUploaded(const QString& path, qint64 size, qint64 modifiedMs) {
    // The caller passes the state that was sent; the disk is not read again. If 120 bytes went up
    // and the copy grew to 130 meanwhile, the note says 120 and the copy still holds changes. The
    // other keys of the note stay.
    QJsonObject note = readNote(path);
    note.insert("size", size);
    note.insert("modified", modifiedMs);
    writeNote(path, note);
}

std::optional<qint64> WorkingCopies::folderOf(const QString& path) const {
    return HubJson::integer(readNote(path).value("folder_id"));
}

bool WorkingCopies::holdsChanges(const QString& path) {
    const QJsonObject note = readNote(path);
    const QFileInfo now(path);
    // A copy without its note is kept: nothing says that its changes are on the hub.
    if (note.isEmpty())
        return now.isFile();
    // Contents are not compared: an edit that keeps the length shows by its time, and a save
    // without any edit counts as a change too. A missing value reads as -1, so a note without a
    // size means changed.
    return now.size() != note.value("size").toInteger(-1) ||
           now.lastModified().toMSecsSinceEpoch() != note.value("modified").toInteger(-1);
}

void WorkingCopies::check(const QString& path) {
    // The file's signal and the folder's can both lead here for one save, so changed() may be sent
    // more than once until the note is brought up to date.
    if (QFileInfo(path).isFile() && holdsChanges(path))
        emit changed(path, readNote(path).value("filename").toString());
}
