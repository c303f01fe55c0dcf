#include "features/my_files/file_record.h"

#include "services/hub_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <iterator>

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
    record.id = HubJson::integer(file.value(QStringLiteral("id")));
    record.name = HubJson::text(file.value(QStringLiteral("filename")));
    record.size = HubJson::integer(file.value(QStringLiteral("file_size"))).value_or(0);
    record.owner = ownerOf(file.value(QStringLiteral("owner_name")));
    record.permission = HubJson::text(file.value(QStringLiteral("permission_type")));
    record.locked = HubJson::integer(file.value(QStringLiteral("is_locked"))) == 1;
    record.updatedAt = HubJson::text(file.value(QStringLiteral("updated_at")));
    record.folderId = HubJson::integer(file.value(QStringLiteral("folder_id")));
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
    const QMutexLocker lock(&m_mutex);
    m_slices.clear();
    m_records.clear();
}

void FileListReader::read(qsizetype first, QJsonArray entries) {
    QList<FileRecord> records = FileRecord::listOf(std::move(entries));
    const QMutexLocker lock(&m_mutex);
    m_slices.insert_or_assign(first, std::move(records));
}

void FileListReader::end(qsizetype entries) {
    const QMutexLocker lock(&m_mutex);
    m_records = QList<FileRecord>();
    m_records.reserve(entries);
    for (auto& [first, records] : m_slices) {
        // Each slice's records go as they are moved, so that the listing is not held twice.
        m_records.resize(first);
        std::move(records.begin(), records.end(), std::back_inserter(m_records));
        records = QList<FileRecord>();
    }
    m_records.resize(entries);
    m_slices.clear();
}
