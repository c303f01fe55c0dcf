/*
 * Turns a FileRecord into JSON, either as a QJsonObject or as text appended to a JsonText. Both go
 * through forEachField(), the one list of keys and of the conditions under which they appear, so a
 * field added there reaches both forms. QJsonObject sorts by itself, but writeTo() emits keys as
 * they come, so a new key must go in at its sorted place.
 */
#include "file_record.h"

#include "json_text.h"

#include <QJsonValue>
#include <string_view>

namespace {

// Hands each field of `record` to `field(key, value)`, in the order of QJsonObject's sorted keys
// (JSON text written in another order would differ from toJson()'s).
template <typename Field> void forEachField(const FileRecord& record, Field&& field) {
    field("created_at", record.createdAt);
    field("file_size", record.fileSize);
    field("filename", record.filename);
    if (record.own)
        field("folder_id", record.folderId);
    field("id", record.id);
    // Written as the number 1 or 0, not as true or false.
    field("is_locked", std::int64_t{record.lockedByOther ? 1 : 0});
    if (record.lockedByName)
        field("locked_by_name", *record.lockedByName);
    field("mime_type", record.mimeType);
    field("owner_id", record.ownerId);
    if (!record.own)
        field("owner_name", record.ownerName);
    field("permission_type", record.permissionType);
    if (!record.own) {
        field("shared_at", record.sharedAt);
        field("shared_by_name", record.sharedByName);
    }
    field("updated_at", record.updatedAt);
}

QJsonValue jsonValue(const QString& text) {
    return text;
}
QJsonValue jsonValue(std::int64_t number) {
    return qint64{number};
}
// A nullopt folderId keeps its key with a null value, whereas an absent lockedByName drops the key
// altogether.
QJsonValue jsonValue(std::optional<std::int64_t> number) {
    return number ? QJsonValue(qint64{*number}) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject FileRecord::toJson() const {
    QJsonObject object;
    forEachField(*this, [&object](std::string_view key, const auto& value) {
        object.insert(QLatin1String(key.data(), qsizetype(key.size())), jsonValue(value));
    });
    return object;
}

void FileRecord::writeTo(JsonText& out) const {
    out.beginObject();
    forEachField(*this, [&out](std::string_view key, const auto& value) {
        out.key(key);
        out.value(value);
    });
    out.endObject();
}
