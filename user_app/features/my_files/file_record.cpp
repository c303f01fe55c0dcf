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

// Reads the plain text of a list of records, as readPlainInto says; any other text stops it.
class PlainList {
public:
    explicit PlainList(QByteArrayView text)
        : m_at(text.data())
        , m_end(text.data() + text.size()) {}

    bool read(FileRecord* places, qsizetype count) {
        QSet<QString> repeated;
        skipSpace();
        if (!take('['))
            return false;
        skipSpace();
        qsizetype read = 0;
        if (!take(']')) {
            do {
                skipSpace();
                if (read == count || !record(places[read], repeated))
                    return false;
                ++read;
                skipSpace();
            } while (take(','));
            if (!take(']'))
                return false;
        }
        skipSpace();
        return read == count && m_at == m_end;
    }

private:
    enum class Kind { Text, Integer, True, False, Null };
    struct Value {
        Kind kind = Kind::Null;
        QByteArrayView text;
        qint64 number = 0;
    };
    // The fields of a record, each one bit, to find one given twice.
    enum Field : unsigned {
        Id = 1,
        Name = 2,
        Size = 4,
        Owner = 8,
        Permission = 16,
        Locked = 32,
        UpdatedAt = 64,
        FolderId = 128,
    };

    void skipSpace() {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    bool take(char c) {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }
    bool takeWord(QLatin1StringView word) {
        if (m_end - m_at < word.size() || QByteArrayView(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // A text without escapes or control characters, in UTF-8.
    bool string(QByteArrayView& text) {
        if (!take('"'))
            return false;
        const char* begin = m_at;
        bool ascii = true;
        for (; m_at < m_end && *m_at != '"'; ++m_at) {
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte < 0x20 || byte == '\\')
                return false;
            ascii = ascii && byte < 0x80;
        }
        if (m_at == m_end)
            return false;
        text = QByteArrayView(begin, m_at - begin);
        ++m_at;
        return ascii || text.isValidUtf8();
    }

    // A whole number as JSON writes it, of up to 15 digits (exact as a double); not -0.
    bool integer(qint64& number) {
        const bool negative = take('-');
        const char* digits = m_at;
        number = 0;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9' && m_at - digits < 16)
            number = number * 10 + (*m_at++ - '0');
        const qsizetype length = m_at - digits;
        if (length == 0 || length > 15 || (digits[0] == '0' && (length > 1 || negative)))
            return false;
        if (m_at < m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E'))
            return false;
        if (negative)
            number = -number;
        return true;
    }

    bool value(Value& value) {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '"':
            value.kind = Kind::Text;
            return string(value.text);
        case 't':
            value.kind = Kind::True;
            return takeWord(QLatin1StringView("true"));
        case 'f':
            value.kind = Kind::False;
            return takeWord(QLatin1StringView("false"));
        case 'n':
            value.kind = Kind::Null;
            return takeWord(QLatin1StringView("null"));
        default:
            value.kind = Kind::Integer;
            return integer(value.number);
        }
    }

    static std::optional<qint64> integerOf(const Value& value) {
        return value.kind == Kind::Integer ? std::optional(value.number) : std::nullopt;
    }
    static QString textOf(const Value& value) {
        return value.kind == Kind::Text ? QString::fromUtf8(value.text) : QString();
    }

    // Puts `value` under `key` into `record`; false for a field given twice or an owner that
    // is neither a text nor null.
    static bool put(FileRecord& record, unsigned& given, QByteArrayView key, const Value& value) {
        Field field{};
        if (key == "id")
            field = Id;
        else if (key == "filename")
            field = Name;
        else if (key == "file_size")
            field = Size;
        else if (key == "owner_name")
            field = Owner;
        else if (key == "permission_type")
            field = Permission;
        else if (key == "is_locked")
            field = Locked;
        else if (key == "updated_at")
            field = UpdatedAt;
        else if (key == "folder_id")
            field = FolderId;
        else
            return true; // a field that no screen reads
        if (given & field)
            return false;
        given |= field;
        switch (field) {
        case Id:
            record.id = integerOf(value);
            break;
        case Name:
            record.name = textOf(value);
            break;
        case Size:
            record.size = integerOf(value).value_or(0);
            break;
        case Owner:
            if (value.kind == Kind::Text)
                record.owner = QString::fromUtf8(value.text);
            else if (value.kind != Kind::Null)
                return false;
            break;
        case Permission:
            record.permission = textOf(value);
            break;
        case Locked:
            record.locked = integerOf(value) == 1;
            break;
        case UpdatedAt:
            record.updatedAt = textOf(value);
            break;
        case FolderId:
            record.folderId = integerOf(value);
            break;
        }
        return true;
    }

    bool record(FileRecord& record, QSet<QString>& repeated) {
        record = FileRecord();
        if (!take('{'))
            return false;
        skipSpace();
        unsigned given = 0;
        if (!take('}')) {
            do {
                skipSpace();
                QByteArrayView key;
                Value field;
                if (!string(key))
                    return false;
                skipSpace();
                if (!take(':'))
                    return false;
                skipSpace();
                if (!value(field) || !put(record, given, key, field))
                    return false;
                skipSpace();
            } while (take(','));
            if (!take('}'))
                return false;
        }
        // As readInto holds them.
        record.permission = *repeated.insert(record.permission);
        if (record.owner)
            record.owner = *repeated.insert(*record.owner);
        return true;
    }

    const char* m_at;
    const char* m_end;
};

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

bool FileRecord::readPlainInto(FileRecord* places, qsizetype count, QByteArrayView list) {
    return PlainList(list).read(places, count);
}

void FileListReader::begin() {
    const QWriteLocker lock(&m_lock);
    m_records = QList<FileRecord>();
}

void FileListReader::makeRoom(qsizetype end) {
    const QWriteLocker lock(&m_lock);
    if (m_records.size() < end) {
        // Room for twice as many records is reserved, not touched: the memory it takes is only
        // what records fill.
        if (m_records.capacity() < end)
            m_records.reserve(std::max(end, 2 * m_records.capacity()));
        m_records.resize(end);
    }
}

void FileListReader::read(qsizetype first, QJsonArray entries) {
    makeRoom(first + entries.size());
    // Slices write their own records in place side by side; only growing the list waits for
    // them. Read in place, not apart and moved, so that no slice's records leave a hole behind.
    const QReadLocker lock(&m_lock);
    FileRecord::readInto(m_records.data() + first, std::move(entries));
}

bool FileListReader::readText(qsizetype first, qsizetype entries, QByteArrayView text) {
    makeRoom(first + entries);
    const QReadLocker lock(&m_lock);
    return FileRecord::readPlainInto(m_records.data() + first, entries, text);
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
