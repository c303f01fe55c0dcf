#pragma once

#include "services/hub_errors.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QReadWriteLock>
#include <QString>
#include <optional>

// One file record of the hub, read once for every list, card, sheet and action that shows or
// acts on a file. A field of the wrong type reads as if it were absent, so that no odd record
// can break a screen.
struct FileRecord {
    // `id` when it is a whole number within qint64; a file without one cannot be named to the hub.
    std::optional<qint64> id;
    // `filename`, or empty.
    QString name;
    // `file_size` in bytes, or 0.
    qint64 size = 0;
    // `owner_name`: text as it is, a number, truth value, list or object as JSON writes it;
    // nothing when it is absent or null.
    std::optional<QString> owner;
    // `permission_type` of a file shared with the user ("view", "edit"), or empty.
    QString permission;
    // Locked exactly when `is_locked` is the number 1.
    bool locked = false;
    // `updated_at` as the hub writes it, or empty: with the id and the size, it tells whether a
    // copy on this computer is still the hub's file.
    QString updatedAt;
    // `folder_id`, the member's own folder that holds the file; none at the top.
    std::optional<qint64> folderId;

    [[nodiscard]] static FileRecord of(const QJsonObject& file);
    // The records of a list as the hub sent it, in its order; an entry that is not an object
    // reads as an empty record. Each entry of `files` goes once it is read, and texts that
    // many records repeat (owners, permissions) are held once, so that a listing of many files
    // costs no more than its records.
    [[nodiscard]] static QList<FileRecord> listOf(QJsonArray files);
    // listOf, into the records at `places`, one for each entry of `files`.
    static void readInto(FileRecord* places, QJsonArray files);
    // readInto from a list's text ("[" and `count` entries and "]"), with the same records, for
    // the plain entries that a hub writes: objects of texts without escapes, whole numbers of up
    // to 15 digits, truth values and nulls, each field once, and an owner that is a text or null.
    // False for any other text, and then what `places` holds is unsaid: readInto of the text's
    // document reads it.
    [[nodiscard]] static bool readPlainInto(FileRecord* places, qsizetype count,
                                            QByteArrayView list);

    // Whoever shared the file lets the user edit it.
    [[nodiscard]] bool mayEdit() const { return permission == QLatin1String("edit"); }

    friend bool operator==(const FileRecord&, const FileRecord&) = default;
};
// Its texts and optional values may move as bytes, so a list of many records grows in place.
Q_DECLARE_TYPEINFO(FileRecord, Q_RELOCATABLE_TYPE);

// Reads the slices of a listing into records, for ApiService::getList: each slice's thread
// reads its own entries and puts the records in their places in the list.
class FileListReader : public ListReader {
public:
    void begin() override;
    void read(qsizetype first, QJsonArray entries) override;
    void end(qsizetype entries) override;
    void expect(qsizetype entries) override;
    bool readText(qsizetype first, qsizetype entries, QByteArrayView text) override;

    // The records of the listing, once it was read.
    [[nodiscard]] const QList<FileRecord>& records() const { return m_records; }

private:
    // The list holds at least `end` records.
    void makeRoom(qsizetype end);

    QList<FileRecord> m_records;
    // Held for reading while a slice writes its records, for writing while the list grows.
    QReadWriteLock m_lock;
};
