/*
 * Builds the bottom sheet that offers the actions on one file. Ownership and the right to edit
 * decide which actions appear and in which order; each is then looked up for its icon, texts and
 * colours and becomes one row below the file's name. A click closes the sheet and then emits the
 * action, and the listener carries it out.
 */
#include "features/my_files/file_actions_sheet.h"

#include "core/theme.h"
#include "core/ui/list_item.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

struct Entry {
    const char* icon;
    QString title;
    QColor iconColor;
    // Set for Delete alone; the other actions leave it empty.
    std::optional<QColor> titleColor;
    QString subtitle;
};

Entry entryOf(FileAction action) {
    switch (action) {
    case FileAction::View:
        return {"visibility", FileActionsSheet::tr("View"), Role::accent, {}, {}};
    case FileAction::Edit:
        return {"edit", FileActionsSheet::tr("Edit"), Role::accent, {}, {}};
    case FileAction::Send:
        return {"send",
                FileActionsSheet::tr("Send to Office ID"),
                Role::muted,
                {},
                FileActionsSheet::tr("Send file to a colleague")};
    case FileAction::Share:
        return {"share", FileActionsSheet::tr("Share with user"), Role::accent, {}, {}};
    case FileAction::Move:
        return {"drive_file_move", FileActionsSheet::tr("Move to folder"), Role::warning, {}, {}};
    case FileAction::Delete:
        return {"delete", FileActionsSheet::tr("Delete"), Role::danger, Role::danger, {}};
    case FileAction::SaveCopy:
        return {"file_download", FileActionsSheet::tr("Save a copy"), Role::accent, {}, {}};
    // actionsFor never lists Open, so the constructor does not get the blank entry that this case
    // leads to.
    case FileAction::Open:
        break;
    }
    return {};
}

} // namespace

// Ownership is tested first, so an own file gets Edit without mayEdit being asked. The order of
// each list is the order of the rows.
QList<FileAction> FileActionsSheet::actionsFor(const FileRecord& file, bool own) {
    if (own)
        return {FileAction::View, FileAction::Edit,   FileAction::Send,    FileAction::Share,
                FileAction::Move, FileAction::Delete, FileAction::SaveCopy};
    if (file.mayEdit())
        return {FileAction::View, FileAction::Edit, FileAction::Send, FileAction::SaveCopy};
    return {FileAction::View, FileAction::Send, FileAction::SaveCopy};
}

FileActionsSheet::FileActionsSheet(QWidget* anyWidgetInWindow, const FileRecord& file, bool own)
    : BottomSheet(anyWidgetInWindow) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, kBottomPadding);
    layout->setSpacing(0);

    QLabel* title = createTitle(file.name);
    title->setObjectName(QStringLiteral("sheetTitle"));
    layout->addWidget(title);

    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    Palette::fill(*divider, Role::fieldFill);
    layout->addWidget(divider);

    for (const FileAction action : actionsFor(file, own)) {
        const Entry entry = entryOf(action);
        auto* item = new ListItem(QString::fromLatin1(entry.icon), entry.title);
        item->setIconColor(entry.iconColor);
        item->setTitleColor(entry.titleColor);
        if (!entry.subtitle.isEmpty())
            item->setSubtitle(entry.subtitle);
        connect(item, &ListItem::clicked, this, [this, action] {
            // Closing may destroy the sheet and this handler with it. The guard is a local
            // variable, so it can still be read afterwards, and the captured action is touched
            // only while the sheet lives.
            const QPointer<FileActionsSheet> self(this);
            done(true);
            if (self)
                emit chosen(action);
        });
        layout->addWidget(item);
        // Kept in the order of actionsFor, so the entry at an index belongs to the action at the
        // same index.
        m_entries.append(item);
    }
    setContent(content);
}
