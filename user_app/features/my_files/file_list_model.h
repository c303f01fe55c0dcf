#pragma once

#include "features/my_files/file_record.h"

#include <QAbstractListModel>
#include <QJsonArray>

// A list of file records as the hub sent them, in its order. The list is replaced whole, never
// edited; an entry that is not an object shows as an empty record.
class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        RecordRole = Qt::UserRole + 1, // the record, a QJsonObject
    };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the list; nothing happens when it is the same list.
    void setFiles(const QJsonArray& files);
    [[nodiscard]] const QJsonArray& files() const { return m_files; }
    [[nodiscard]] QJsonObject record(int row) const;
    // The record of `row` as the cards and the actions read it.
    [[nodiscard]] FileRecord file(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    // The display and accessible text is the file name.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    QJsonArray m_files;
};
