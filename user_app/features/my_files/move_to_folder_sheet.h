#pragma once

#include "core/ui/bottom_sheet.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

class ListItem;

// The sheet that picks where a file moves: the root, or any folder of the tree at any depth,
// each indented by its depth. Choosing closes the sheet first and then reports the choice.
class MoveToFolderSheet : public BottomSheet {
    Q_OBJECT

public:
    static constexpr int kListHeight = 300;
    static constexpr int kIndentPerLevel = 20;
    static constexpr int kBottomPadding = 8;

    // The tree in depth-first order, each folder before its sub-folders and siblings in the order
    // received: copies of the folder records with the key `depth` added, `depth` for those of
    // `folders` and one more per level below. Entries that are not records are left out.
    [[nodiscard]] static QJsonArray flatten(const QJsonArray& folders, int depth = 0);

    MoveToFolderSheet(QWidget* anyWidgetInWindow, const QJsonArray& folders);

    [[nodiscard]] ListItem* rootEntry() const { return m_root; }
    [[nodiscard]] QList<ListItem*> folderEntries() const { return m_folders; }

signals:
    // Sent once the sheet has closed.
    void rootChosen();
    void folderChosen(const QJsonObject& folder);

private:
    // Closes the sheet, then runs `report` unless the sheet went with it.
    void chooseAndClose(const std::function<void()>& report);

    ListItem* m_root;
    QList<ListItem*> m_folders;
};
