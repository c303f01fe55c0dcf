#include "features/my_files/folder_chips_row.h"

#include "core/theme.h"
#include "core/ui/chip.h"
#include "core/ui/discard_later.h"
#include "services/hub_json.h"

#include <QHBoxLayout>
#include <QJsonObject>

FolderChipsRow::FolderChipsRow(QWidget* parent)
    : RowScrollArea(parent) {
    auto* row = new QWidget;
    m_layout = new QHBoxLayout(row);
    m_layout->setContentsMargins(kSidePadding, kVerticalPadding, kSidePadding, kVerticalPadding);
    m_layout->setSpacing(kSpacing);
    m_new = new Chip(tr("New"), row);
    m_new->setIconName(QStringLiteral("create_new_folder"));
    m_new->setIconColor(Role::accent);
    connect(m_new, &Chip::clicked, this, &FolderChipsRow::newFolderRequested);
    m_layout->addWidget(m_new);
    m_layout->addStretch();
    setRow(row);
}

QString FolderChipsRow::labelOf(const QJsonObject& folder) {
    const qint64 count = HubJson::integer(folder.value(QStringLiteral("file_count"))).value_or(0);
    return QStringLiteral("%1 (%2)")
        .arg(HubJson::text(folder.value(QStringLiteral("name"))))
        .arg(count);
}

void FolderChipsRow::setFolders(const QJsonArray& folders) {
    if (folders == m_shown && m_chips.size() == folders.size())
        return;
    m_shown = folders;
    discardLater(m_chips); // a click on a chip may change the folders
    for (const QJsonValue& entry : folders) {
        // An entry that is not an object still gets its chip, with an empty name and no id.
        const QJsonObject folder = HubJson::object(entry).value_or(QJsonObject());
        auto* chip = new Chip(labelOf(folder), widget());
        chip->setIconName(QStringLiteral("folder"));
        chip->setIconColor(Role::warning);
        // A folder without a whole-number id cannot be put into a request path.
        if (const std::optional<qint64> id = HubJson::integer(folder.value(QStringLiteral("id"))))
            connect(chip, &Chip::clicked, this, [this, id = *id] { emit folderChosen(id); });
        else
            chip->setEnabled(false);
        m_layout->insertWidget(m_layout->count() - 1, chip);
        m_chips.append(chip);
    }
}
