#pragma once

#include "features/my_files/file_record.h"

#include <QAbstractListModel>
#include <QList>

// A list of file records as the hub sent them, in its order. The list is replaced whole, never
// edited.
class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        FileRole = Qt::UserRole + 1, // the record, a FileRecord
    };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the list; nothing happens when it is the same list.
    void setFiles(const QList<FileRecord>& files);
    [[nodiscard]] const QList<FileRecord>& files() const { return m_files; }
    // The record of `row` as the cards and the actions read it; empty outside the list.
    [[nodiscard]] FileRecord file(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    // The display and accessible text is the file name.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<FileRecord> m_files;
};
