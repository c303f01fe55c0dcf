#pragma once

// What the store's parts share: the file record as one caller may see it, and the conversions
// of stored values into answers. Internal to the store.

#include "disk.h"
#include "hub_store.h"

#include <QFile>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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

namespace store_detail {

[[nodiscard]] QString mimeTypeFor(const QString& filename);
// `name` with every character case-folded on its own (QChar::toCaseFolded), as a
// case-insensitive QString comparison folds it: two names compare equal regardless of case
// exactly when their folded forms are equal, and a name holds a text regardless of case exactly
// when its folded form holds the folded text. Kept beside each file's name (filename_folded)
// for the search.
[[nodiscard]] QString foldedName(const QString& name);
[[nodiscard]] QJsonValue optionalId(const std::optional<std::int64_t>& id);
[[nodiscard]] QJsonValue optionalText(const std::optional<QString>& text);
// A stored file opened for sending back; throws when it cannot be opened.
[[nodiscard]] std::shared_ptr<QFile> openForReading(const QString& path);
// Throws for a write that did not go through: 507 for a full disk, else a failure that says
// `what` could not be done.
void requireDone(disk::Outcome outcome, const char* what);

// Stored files written inside a transaction, each already flushed to the device. They are
// removed again unless the transaction commits through commit(), so that a rollback leaves no
// file without its record.
class UncommittedFiles {
public:
    // The files go into `folder`.
    explicit UncommittedFiles(QString folder)
        : m_folder(std::move(folder)) {}
    ~UncommittedFiles();
    UncommittedFiles(const UncommittedFiles&) = delete;
    UncommittedFiles& operator=(const UncommittedFiles&) = delete;

    void add(const QString& path) { m_paths.push_back(path); }
    // Flushes the folder's entries, so that every file is on the device under its name before
    // a record names it, then commits and keeps the files.
    void commit(Database::Transaction& transaction);

private:
    QString m_folder;
    std::vector<QString> m_paths;
};

} // namespace store_detail
