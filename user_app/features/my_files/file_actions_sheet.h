#pragma once

#include "core/ui/bottom_sheet.h"
#include "features/my_files/file_record.h"

#include <QList>

class ListItem;

// What can be done with one file from its action sheet.
// Open is no entry of the sheet: Ctrl+O on a card.
enum class FileAction { View, Edit, Send, Share, Move, Delete, SaveCopy, Open };

// The sheet that every file card opens: the file's name, then one entry per action that the
// user may take on it. Choosing an entry closes the sheet first and then reports the choice.
class FileActionsSheet : public BottomSheet {
    Q_OBJECT

public:
    static constexpr int kBottomPadding = 8;

    // The entries for `file`, in order: all seven for one of the user's own files; for one shared
    // with them, View and Send, with Edit between them when they may edit it; Save a copy last
    // for every file.
    [[nodiscard]] static QList<FileAction> actionsFor(const FileRecord& file, bool own);

    FileActionsSheet(QWidget* anyWidgetInWindow, const FileRecord& file, bool own);

    [[nodiscard]] QList<ListItem*> entries() const { return m_entries; }

signals:
    // Sent once the sheet has closed.
    void chosen(FileAction action);

private:
    QList<ListItem*> m_entries;
};
