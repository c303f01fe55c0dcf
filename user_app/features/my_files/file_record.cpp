#include "features/my_files/file_record.h"

#include "services/hub_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace {

std::optional<QString> ownerOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        // Shown as JSON writes it, so that an odd record still reads as what the hub sent.
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

} // namespace

FileRecord FileRecord::of(const QJsonObject& file) {
    FileRecord record;
    record.id = HubJson::integer(file.value(QLatin1String("id")));
    record.name = HubJson::text(file.value(QLatin1String("filename")));
    record.size = HubJson::integer(file.value(QLatin1String("file_size"))).value_or(0);
    record.owner = ownerOf(file.value(QLatin1String("owner_name")));
    record.permission = HubJson::text(file.value(QLatin1String("permission_type")));
    record.locked = HubJson::integer(file.value(QLatin1String("is_locked"))) == 1;
    record.updatedAt = HubJson::text(file.value(QLatin1String("updated_at")));
    record.folderId = HubJson::integer(file.value(QLatin1String("folder_id")));
    return record;
}

QList<FileRecord> FileRecord::listOf(QJsonArray files) {
    QList<FileRecord> records(files.size());
    readInto(records.data(), std::move(files));
    return records;
}

void FileRecord::readInto(FileRecord* places, QJsonArray files) {
    QSet<QString> repeated;
    const auto shared = [&repeated](const QString& text) {
        return *repeated.insert(text);
    };
    for (qsizetype i = 0; i < files.size(); ++i) {
        FileRecord& record = places[i];
        record = of(files.at(i).toObject());
        // Released now, so that what it held serves the records that follow.
        files.replace(i, QJsonValue());
        record.permission = shared(record.permission);
        if (record.owner)
            record.owner = shared(*record.owner);
    }
}

void FileListReader::begin() {
    const QWriteLocker lock(&m_lock);
    m_records = QList<FileRecord>();
}

void FileListReader::read(qsizetype first, QJsonArray entries) {
    const qsizetype end = first + entries.size();
    {
        const QWriteLocker lock(&m_lock);
        if (m_records.size() < end) {
            // Room for twice as many records is reserved, not touched: the memory it takes is
            // only what records fill.
            if (m_records.capacity() < end)
                m_records.reserve(std::max(end, 2 * m_records.capacity()));
            m_records.resize(end);
        }
    }
    // Slices write their own records in place side by side; only growing the list waits for
    // them. Read in place, not apart and moved, so that no slice's records leave a hole behind.
    const QReadLocker lock(&m_lock);
    FileRecord::readInto(m_records.data() + first, std::move(entries));
}

void FileListReader::expect(qsizetype entries) {
    const QWriteLocker lock(&m_lock);
    // Reserved, not touched: the memory it takes is only what records fill.
    if (m_records.capacity() < entries)
        m_records.reserve(entries);
}

void FileListReader::end(qsizetype entries) {
    const QWriteLocker lock(&m_lock);
    m_records.resize(entries);
}
