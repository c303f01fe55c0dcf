#pragma once

#include "features/my_files/row_scroll_area.h"

#include <QJsonArray>
#include <QList>

class Chip;
class QHBoxLayout;

// The row of folder chips above the file tabs: "New", then one chip per top-level folder with
// its file count. It scrolls sideways when the folders do not fit.
class FolderChipsRow : public RowScrollArea {
    Q_OBJECT

public:
    static constexpr int kSidePadding = 16;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kSpacing = 8;

    explicit FolderChipsRow(QWidget* parent = nullptr);

    // Shows `folders` (folder records in the hub's order); the chips are made again only when
    // the list changed.
    void setFolders(const QJsonArray& folders);

    [[nodiscard]] Chip* newChip() const { return m_new; }
    [[nodiscard]] const QList<Chip*>& folderChips() const { return m_chips; }

    // "{name} ({file_count})", with 0 for a count that is absent or not a whole number.
    [[nodiscard]] static QString labelOf(const QJsonObject& folder);

signals:
    void folderChosen(qint64 id);
    void newFolderRequested();

private:
    QHBoxLayout* m_layout;
    Chip* m_new;
    QList<Chip*> m_chips;
    QJsonArray m_shown;
};
