#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>

class JsonText;

// A file's record as one caller sees it, as listings and file answers give it.
struct FileRecord {
    std::int64_t id = 0;
    QString filename;
    std::int64_t fileSize = 0;
    QString mimeType;
    std::int64_t ownerId = 0;
    bool own = false; // the caller's own file, else one shared with them
    // "Locked" means being edited by someone else; the holder of the lock may go on.
    bool lockedByOther = false;
    std::optional<QString> lockedByName; // whoever holds the lock, the caller included
    QString permissionType;
    QString createdAt;
    QString updatedAt;
    // Folders are private to their owner: an own file only.
    std::optional<std::int64_t> folderId;
    // A recipient sees who the file is from: a shared file only.
    QString ownerName;
    QString sharedByName;
    QString sharedAt;

    [[nodiscard]] QJsonObject toJson() const;
    // The same record as JSON text, byte for byte as toJson() would be written.
    void writeTo(JsonText& out) const;
};
