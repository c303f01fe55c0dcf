// The dashboard's actions on one file: its action sheet and what each entry does.
#include "core/theme.h"
#include "core/ui/dialog.h"
#include "core/ui/snack_bar.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_actions_sheet.h"
#include "features/my_files/file_card.h"
#include "features/my_files/file_list.h"
#include "features/my_files/move_to_folder_sheet.h"
#include "services/hub_json.h"
#include "services/hub_outcome.h"
#include "widgets/send_by_office_id_dialog.h"
#include "widgets/share_modal.h"

#include <QPointer>
#include <QSet>
#include <QUrl>

namespace {

// The extensions that the client offers to open in a viewer of its own.
const QSet<QString> viewableExtensions{QStringLiteral("pdf"), QStringLiteral("jpg"),
                                       QStringLiteral("jpeg"), QStringLiteral("png"),
                                       QStringLiteral("gif")};

// The record's `id` as one segment of a request path: an integer in decimal; anything else as
// its text, encoded, so that it can never reach another path of the hub.
QString idSegment(const QJsonValue& id) {
    if (const std::optional<qint64> number = HubJson::integer(id))
        return QString::number(*number);
    return QString::fromLatin1(QUrl::toPercentEncoding(id.toVariant().toString()));
}

} // namespace

void DashboardScreen::connectFileActions() {
    for (FileList* list : {m_mine, m_shared, m_folderList, m_results})
        connect(list, &FileList::fileActivated, this, &DashboardScreen::_showFileActions);
}

void DashboardScreen::_showFileActions(const QJsonObject& file) {
    // Decided once, from the own files as they are now, whichever list the card is in.
    const QJsonValue id = file.value(QStringLiteral("id"));
    bool own = false;
    for (const QJsonValue& mine : std::as_const(_myFiles))
        own = own || mine.toObject().value(QStringLiteral("id")) == id;

    auto* sheet = new FileActionsSheet(this, file, own); // owned by the window
    connect(sheet, &FileActionsSheet::chosen, this, [this, file](FileAction action) {
        switch (action) {
        case FileAction::View:
            _viewFile(file);
            break;
        case FileAction::Edit:
            _editFile(file);
            break;
        case FileAction::Send:
            sendFile(file);
            break;
        case FileAction::Share:
            _shareFile(file);
            break;
        case FileAction::Move:
            _showMoveToFolder(file);
            break;
        case FileAction::Delete:
            _deleteFile(file);
            break;
        }
    });
    sheet->open();
}

void DashboardScreen::_viewFile(const QJsonObject& file) {
    const QString extension = FileCard::extensionOf(FileCard::nameOf(file));
    if (viewableExtensions.contains(extension))
        showMessage(tr("Opening %1 viewer").arg(extension.toUpper()));
    else
        showMessage(tr("This file type cannot be previewed in-app"));
}

void DashboardScreen::_editFile(const QJsonObject& file) {
    if (HubJson::integer(file.value(QStringLiteral("is_locked"))) == 1)
        showMessage(tr("File is currently locked by another user"), Role::warning);
    else
        showMessage(tr("Opening %1 for editing").arg(FileCard::nameOf(file)));
}

QCoro::Task<> DashboardScreen::_deleteFile(QJsonObject file) {
    const QPointer<DashboardScreen> self(this);
    try {
        auto* dialog = new Dialog(this); // owned by the window
        dialog->setTitle(tr("Delete File"));
        dialog->setMessage(tr("Delete \"%1\"? This cannot be undone.").arg(FileCard::nameOf(file)));
        dialog->addAction(tr("Cancel"), false);
        dialog->addAction(tr("Delete"), true)->setColor(Role::danger);
        const std::optional<bool> confirmed = co_await dialog->exec();
        if (!self || confirmed != true)
            co_return;

        co_await changeThenReload(m_api.deleteRequest(QStringLiteral("/api/files/") +
                                                      idSegment(file.value(QStringLiteral("id")))),
                                  tr("File deleted"), tr("Delete failed: %1"));
    } catch (...) {
        // A task that nobody awaits lets nothing escape.
    }
}

void DashboardScreen::_shareFile(const QJsonObject& file) {
    const std::optional<qint64> id = HubJson::integer(file.value(QStringLiteral("id")));
    if (!id) {
        showMessage(tr("This file cannot be shared: the hub gave it no valid id"));
        return;
    }
    (new ShareModal(this, m_api, *id, FileCard::nameOf(file)))->open(); // owned by the window
}

void DashboardScreen::sendFile(const QJsonObject& file) {
    const std::optional<qint64> id = HubJson::integer(file.value(QStringLiteral("id")));
    if (!id) {
        showMessage(tr("This file cannot be sent: the hub gave it no valid id"));
        return;
    }
    (new SendByOfficeIdDialog(this, m_api, *id, FileCard::nameOf(file)))->open();
}

void DashboardScreen::_showMoveToFolder(const QJsonObject& file) {
    auto* sheet = new MoveToFolderSheet(this, _folders); // owned by the window
    connect(sheet, &MoveToFolderSheet::rootChosen, this, [this, file] { moveFile(file, {}); });
    connect(sheet, &MoveToFolderSheet::folderChosen, this,
            [this, file](const QJsonObject& folder) { moveFile(file, folder); });
    sheet->open();
}

void DashboardScreen::moveFile(const QJsonObject& file, const std::optional<QJsonObject>& folder) {
    const QJsonObject body{{QStringLiteral("fileId"), file.value(QStringLiteral("id"))},
                           {QStringLiteral("folderId"), folder ? folder->value(QStringLiteral("id"))
                                                               : QJsonValue(QJsonValue::Null)}};
    changeThenReload(
        m_api.post(QStringLiteral("/api/folders/move-file"), body),
        folder ? tr("Moved to %1").arg(HubJson::text(folder->value(QStringLiteral("name"))))
               : tr("File moved to root"),
        tr("Failed: %1"));
}

QCoro::Task<> DashboardScreen::changeThenReload(QCoro::Task<QJsonObject> request, QString success,
                                                QString failureFormat) {
    try {
        const QPointer<DashboardScreen> self(this);
        const HubOutcome outcome = co_await outcomeOf(std::move(request));
        if (!self)
            co_return;
        if (!outcome.answer) {
            showMessage(failureFormat.arg(outcome.error));
            co_return;
        }
        _loadFiles();
        showMessage(success);
    } catch (...) {
        // A task that nobody awaits lets nothing escape.
    }
}

void DashboardScreen::showMessage(const QString& text, std::optional<QColor> background) {
    SnackBar::showMessage(this, text, background.value_or(SnackBar::defaultBackground()));
}
