#pragma once

#include "features/my_files/file_record.h"

#include <QString>
#include <optional>

// The copies of hub files that View opened, in the member's cache folder: one folder per file id,
// holding the file under the hub's name made safe and a note of the size and `updated_at` it was
// fetched at. The same file opened again, unchanged on the hub, opens from here with no download.
// The copies are read-only: what the member changes goes into a working copy (WorkingCopies).
// The cache holds at most kMaxBytes, the copies used longest ago going first.
class OpenFilesCache {
public:
    static constexpr qint64 kMaxBytes = qint64(2) << 30;

    explicit OpenFilesCache(QString root = defaultRoot());

    // The cache folder of the client, "open-files" in the system's cache location.
    [[nodiscard]] static QString defaultRoot();

    // The cached copy of `file` when it is the hub's file as the record describes it (same id,
    // size and `updated_at`), now counted as the one used last.
    [[nodiscard]] std::optional<QString> find(const FileRecord& file) const;
    // Where a copy of `file` is to be downloaded, its folder made, and room made for it: the
    // copies used longest ago leave until it fits. Throws DownloadError for a name from the hub
    // that cannot be saved, FileError when the folder cannot be made.
    [[nodiscard]] QString prepare(const FileRecord& file) const;
    // Notes the copy downloaded at `path` as `file`'s, and makes it read-only.
    void store(const FileRecord& file, const QString& path) const;

    // Removes every copy, and the note of whose they are.
    void empty() const;
    // Who the copies are of (a text that the shell makes of the member and the hub, without
    // secrets); empty when nobody is noted.
    [[nodiscard]] QString member() const;
    void setMember(const QString& member) const;
    // The bytes the copies take.
    [[nodiscard]] qint64 bytes() const;

private:
    [[nodiscard]] QString folderOf(qint64 id) const;
    // Removes copies, those used longest ago first, until `incoming` more bytes fit; the copy of
    // `keep` stays.
    void makeRoom(qint64 incoming, qint64 keep) const;

    QString m_root;
};

// Removes the folder at `path` with all it holds, read-only files too.
bool removeFolder(const QString& path);
