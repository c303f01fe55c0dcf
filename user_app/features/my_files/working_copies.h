#pragma once

#include "features/my_files/file_record.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

// The copies of hub files that Edit opened, one folder per file id in the client's data folder,
// each with a note of the file it came from and of how the copy was when it was downloaded or
// last uploaded. The client watches the copies it opened and reports a change; a copy that holds
// changes not uploaded is never removed, and Edit opens it again rather than download over it.
class WorkingCopies : public QObject {
    Q_OBJECT

public:
    explicit WorkingCopies(QString root = defaultRoot(), QObject* parent = nullptr);

    // "working-copies" in the system's folder for the application's local data.
    [[nodiscard]] static QString defaultRoot();
    // Removes the copies that hold no changes (signing out): the others stay until uploaded.
    static void removeUnchanged(const QString& root = defaultRoot());

    // The copy of `file` that holds changes not uploaded, if there is one.
    [[nodiscard]] std::optional<QString> changedCopy(const FileRecord& file) const;
    // Where a copy of `file` is to be downloaded, its folder made. Throws DownloadError for a name
    // from the hub that cannot be saved, FileError when the folder cannot be made.
    [[nodiscard]] QString prepare(const FileRecord& file) const;
    // Notes the copy at `path`, as it is now, as `file`'s, to be uploaded into `folderId`.
    void adopt(const FileRecord& file, const QString& path, std::optional<qint64> folderId);
    // Watches the copy at `path` from now on; changed() follows each change that leaves it
    // different from its note.
    void watch(const QString& path);
    // The copy went to the hub as it was with `size` bytes, last changed at `modifiedMs`.
    void markUploaded(const QString& path, qint64 size, qint64 modifiedMs);
    // The folder the copy at `path` is uploaded into; none: the member's top level.
    [[nodiscard]] std::optional<qint64> folderOf(const QString& path) const;
    [[nodiscard]] static bool holdsChanges(const QString& path);

signals:
    // The copy at `path` of the file named `name` was changed on this computer.
    void changed(const QString& path, const QString& name);

private:
    void check(const QString& path);

    QString m_root;
    QFileSystemWatcher m_watcher;
};
