#include "features/my_files/file_list_model.h"

#include "features/my_files/file_card.h"

void FileListModel::setFiles(const QJsonArray& files) {
    // Equal lists compare at once when they share their data, as an unchanged state does.
    if (files == m_files)
        return;
    beginResetModel();
    m_files = files;
    endResetModel();
}

QJsonObject FileListModel::record(int row) const {
    return row >= 0 && row < m_files.size() ? m_files.at(row).toObject() : QJsonObject();
}

FileRecord FileListModel::file(int row) const {
    return FileRecord::of(record(row));
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_files.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return file(index.row()).name;
    case Qt::AccessibleDescriptionRole:
        // The card paints its detail line; a screen reader reads the same words.
        return FileCard::detailText(FileCard::contentOf(file(index.row())));
    case RecordRole:
        return record(index.row());
    default:
        return {};
    }
}
