#pragma once

// What the store's parts share: the file record as one caller may see it, and the conversions
// of stored values into answers. Internal to the store.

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
[[nodiscard]] QJsonValue optionalId(const std::optional<std::int64_t>& id);
[[nodiscard]] QJsonValue optionalText(const std::optional<QString>& text);
// A stored file opened for sending back; throws when it cannot be opened.
[[nodiscard]] std::shared_ptr<QFile> openForReading(const QString& path);

// Stored files written inside a transaction. They are removed again unless kept once the
// transaction committed, so that a rollback leaves no file without its record.
class UncommittedFiles {
public:
    UncommittedFiles() = default;
    ~UncommittedFiles();
    UncommittedFiles(const UncommittedFiles&) = delete;
    UncommittedFiles& operator=(const UncommittedFiles&) = delete;

    void add(const QString& path) { m_paths.push_back(path); }
    void keep() noexcept { m_paths.clear(); }

private:
    std::vector<QString> m_paths;
};

} // namespace store_detail
