#include "features/my_files/file_list_model.h"

#include "features/my_files/file_card.h"

void FileListModel::setFiles(const QList<FileRecord>& files) {
    // Equal lists compare at once when they share their data, as an unchanged state does.
    if (files == m_files)
        return;
    beginResetModel();
    m_files = files;
    endResetModel();
}

FileRecord FileListModel::file(int row) const {
    return row >= 0 && row < m_files.size() ? m_files.at(row) : FileRecord();
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_files.size())
        return {};
    const FileRecord& file = m_files.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return file.name;
    case Qt::AccessibleDescriptionRole:
        // The card paints its detail line; a screen reader reads the same words.
        return FileCard::detailText(FileCard::contentOf(file));
    case FileRole:
        return QVariant::fromValue(file);
    default:
        return {};
    }
}
