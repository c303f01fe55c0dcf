/*
 * Turns a tree of folder records into one indented column of entries under a fixed root entry. The
 * constructor flattens the tree, makes one entry per record and binds a copy of the record to its
 * click. Each click, on the root or on a folder, goes through chooseAndClose, which ends the sheet
 * before the signal is sent.
 */
#include "features/my_files/move_to_folder_sheet.h"

#include "core/theme.h"
#include "core/ui/list_item.h"
#include "core/ui/text_style.h"
#include "services/hub_json.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Walks the tree depth first and appends to one shared array, so the recursion builds no list per
// level. With A holding B, B holding C, and D beside A, the result is A 0, B 1, C 2, D 0.
void flattenInto(QJsonArray& flat, const QJsonArray& folders, int depth) {
    for (const QJsonValue& value : folders) {
        if (!value.isObject())
            continue;
        QJsonObject folder = value.toObject();
        // This replaces a `depth` the record may already carry, so the indent depends on the
        // position in the tree alone.
        folder.insert(QStringLiteral("depth"), depth);
        flat.append(folder);
        const QJsonValue children = folder.value(QStringLiteral("children"));
        if (children.isArray())
            flattenInto(flat, children.toArray(), depth + 1);
    }
}

} // namespace

QJsonArray MoveToFolderSheet::flatten(const QJsonArray& folders, int depth) {
    QJsonArray flat;
    flattenInto(flat, folders, depth);
    return flat;
}

MoveToFolderSheet::MoveToFolderSheet(QWidget* anyWidgetInWindow, const QJsonArray& folders)
    : BottomSheet(anyWidgetInWindow)
    , m_root(new ListItem(QStringLiteral("home"), tr("Root (no folder)"))) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, kBottomPadding);
    layout->setSpacing(0);
    layout->addWidget(createTitle(tr("Move to folder")));

    m_root->setIconColor(Role::muted);
    connect(m_root, &ListItem::clicked, this,
            [this] { chooseAndClose([this] { emit rootChosen(); }); });
    layout->addWidget(m_root);

    const QJsonArray flat = flatten(folders);
    // Also true when `folders` has entries but none of them is an object.
    if (flat.isEmpty()) {
        QLabel* none = textLabel(tr("No folders yet"), TextStyle::Body, Role::muted);
        none->setObjectName(QStringLiteral("noFolders"));
        none->setContentsMargins(ListItem::kPadding, ListItem::kPadding, ListItem::kPadding,
                                 ListItem::kPadding);
        layout->addWidget(none);
    } else {
        auto* list = new QWidget;
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(0);
        for (const QJsonValue& value : flat) {
            const QJsonObject folder = value.toObject();
            auto* entry = new ListItem(QStringLiteral("folder"),
                                       HubJson::text(folder.value(QStringLiteral("name"))));
            entry->setIconColor(Role::warning);
            // `depth` is the sheet's own key, set by flatten.
            entry->setIndent(folder.value(QStringLiteral("depth")).toInt() * kIndentPerLevel);
            // The record is captured by value, since `flat` is gone by the time of a click. The
            // receiver gets it with the added `depth` key.
            connect(entry, &ListItem::clicked, this, [this, folder] {
                chooseAndClose([this, folder] { emit folderChosen(folder); });
            });
            listLayout->addWidget(entry);
            m_folders.append(entry);
        }
        // Takes up the spare height, so that a few entries stay together at the top of the
        // fixed-height list.
        listLayout->addStretch();
        QScrollArea* scroll = createScrollArea(list);
        scroll->setObjectName(QStringLiteral("moveTargets"));
        scroll->setFixedHeight(kListHeight);
        layout->addWidget(scroll);
    }
    setContent(content);
}

void MoveToFolderSheet::chooseAndClose(const std::function<void()>& report) {
    // Closing may delete the sheet, and `report` emits through it; the guarded pointer turns null
    // in that case and the choice is dropped.
    const QPointer<MoveToFolderSheet> self(this);
    done(true);
    if (self)
        report();
}
