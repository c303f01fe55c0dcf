// The dashboard's actions on one file: its action sheet and what each entry does.
#include "core/theme.h"
#include "core/ui/dialog.h"
#include "core/ui/snack_bar.h"
#include "features/my_files/changed_copy_bar.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_actions_sheet.h"
#include "features/my_files/file_card.h"
#include "features/my_files/file_list.h"
#include "features/my_files/move_to_folder_sheet.h"
#include "features/my_files/working_copies.h"
#include "services/hub_json.h"
#include "services/hub_outcome.h"
#include "widgets/send_by_office_id_dialog.h"
#include "widgets/share_modal.h"

#include <QPointer>
#include <QSet>

namespace {

// The extensions that the client offers to open in a viewer of its own.
const QSet<QString> viewableExtensions{QStringLiteral("pdf"), QStringLiteral("jpg"),
                                       QStringLiteral("jpeg"), QStringLiteral("png"),
                                       QStringLiteral("gif")};

} // namespace

// Gives the four lists the same handlers, so a card behaves alike wherever it is shown. The lists
// and the changed-copy bar must be built before this runs, because a connect on a null pointer
// fails with no more than a warning. It also creates m_copies, which editing and uploading a
// changed copy use without a null check.
void DashboardScreen::connectFileActions() {
    for (FileList* list : {m_mine, m_shared, m_folderList, m_results}) {
        connect(list, &FileList::fileActivated, this, &DashboardScreen::_showFileActions);
        connect(list, &FileList::openRequested, this,
                [this](const FileRecord& file) { act(file, FileAction::Open); });
        connect(list, &FileList::saveRequested, this,
                [this](const FileRecord& file) { act(file, FileAction::SaveCopy); });
    }
    // The screen is the parent, so the working copies object is deleted with it.
    m_copies = new WorkingCopies(WorkingCopies::defaultRoot(), this);
    connect(m_copies, &WorkingCopies::changed, m_changedBar, &ChangedCopyBar::showFor);
    connect(m_changedBar, &ChangedCopyBar::uploadRequested, this,
            [this](const QString& path) { uploadChangedCopy(path); });
}

bool DashboardScreen::isOwn(const FileRecord& file) const {
    // A record without an id is known only by all that it holds.
    for (const FileRecord& mine : std::as_const(_myFiles)) {
        // A file with id 7 matches the own record with id 7 even if its name has changed since. An
        // own record without an id never equals a set id.
        if (file.id ? mine.id == file.id : mine == file)
            return true;
    }
    return false;
}

void DashboardScreen::_showFileActions(const FileRecord& file) {
    // Decided once, from the own files as they are now, whichever list the card is in.
    auto* sheet = new FileActionsSheet(this, file, isOwn(file)); // owned by the window
    // The record is captured by value: the sheet stays open after this call returns, and a reload
    // may replace the list that held the record.
    connect(sheet, &FileActionsSheet::chosen, this,
            [this, file](FileAction action) { act(file, action); });
    sheet->open();
}

// Choices from the sheet and the lists' open and save requests all come through here, so the id
// check below covers every action.
void DashboardScreen::act(const FileRecord& file, FileAction action) {
    // The hub knows a file by its id only: without one, no action can stand for the file.
    if (!file.id) {
        showMessage(tr("This file cannot be used: the hub gave it no valid id"));
        return;
    }
    const qint64 id = *file.id;
    // There is no default case, which lets the compiler warn when a new action is not handled. The
    // cases that fetch the file's content pass the whole record, since the download needs its name
    // and size as well as its id.
    switch (action) {
    case FileAction::View:
        _viewFile(file);
        break;
    case FileAction::Edit:
        _editFile(file);
        break;
    case FileAction::Send:
        sendFile(id, file.name);
        break;
    case FileAction::Share:
        _shareFile(id, file.name);
        break;
    case FileAction::Move:
        _showMoveToFolder(id);
        break;
    case FileAction::Delete:
        _deleteFile(id, file.name);
        break;
    case FileAction::SaveCopy:
        saveCopy(file);
        break;
    case FileAction::Open:
        openInViewer(file);
        break;
    }
}

void DashboardScreen::_viewFile(const FileRecord& file) {
    // The extension comes back in lower case, so "Report.PDF" gives "pdf", is found in the set and
    // is announced as PDF. The set decides only whether the file opens at once or waits for the
    // Open button: both ways end in openInViewer.
    const QString extension = FileCard::extensionOf(file.name);
    if (viewableExtensions.contains(extension)) {
        showMessage(tr("Opening %1 viewer").arg(extension.toUpper()));
        openInViewer(file);
        return;
    }
    // The system may still have an application for it: opened only when asked.
    const QPointer<SnackBar> bar = SnackBar::showMessage(
        this, tr("This file type cannot be previewed in-app"), SnackBar::defaultBackground());
    // Without a bar there is no Open button to offer, so nothing is opened.
    if (!bar)
        return;
    bar->setAction(tr("Open"));
    // The bar outlives this call, so the record is copied into the handler. With the screen as
    // context, the connection ends when the screen is destroyed.
    connect(bar, &SnackBar::actionTriggered, this, [this, file] { openInViewer(file); });
}

void DashboardScreen::_editFile(const FileRecord& file) {
    // The lock is read from the record as it was loaded; the hub is not asked again here.
    if (file.locked) {
        showMessage(tr("File is currently locked by another user"), Role::warning);
        return;
    }
    showMessage(tr("Opening %1 for editing").arg(file.name));
    openWorkingCopy(file);
}

// The name is taken by value because the coroutine suspends while the dialog is open, and a
// reference to the caller's string could dangle by then.
QCoro::Task<> DashboardScreen::_deleteFile(qint64 id, QString name) {
    const QPointer<DashboardScreen> self(this);
    try {
        auto* dialog = new Dialog(this); // owned by the window
        dialog->setTitle(tr("Delete File"));
        dialog->setMessage(tr("Delete \"%1\"? This cannot be undone.").arg(name));
        dialog->addAction(tr("Cancel"), false);
        dialog->addAction(tr("Delete"), true)->setColor(Role::danger);
        const std::optional<bool> confirmed = co_await dialog->exec();
        // The screen may be gone once the dialog closes, so it is checked before m_api is used. An
        // empty answer is not true either: only the Delete button goes on.
        if (!self || confirmed != true)
            co_return;

        // File 42 is deleted through /api/files/42. The failure text keeps its %1, which
        // changeThenReload fills with the error.
        co_await changeThenReload(m_api.deleteRequest(QStringLiteral("/api/files/%1").arg(id)),
                                  tr("File deleted"), tr("Delete failed: %1"));
    } catch (...) {
        // A task that nobody awaits lets nothing escape.
    }
}

void DashboardScreen::_shareFile(qint64 id, const QString& name) {
    (new ShareModal(this, m_api, id, name))->open(); // owned by the window
}

void DashboardScreen::sendFile(qint64 id, const QString& name) {
    (new SendByOfficeIdDialog(this, m_api, id, name))->open();
}

void DashboardScreen::_showMoveToFolder(qint64 id) {
    auto* sheet = new MoveToFolderSheet(this, _folders); // owned by the window
    // An empty folder stands for the root, so both choices share moveFile.
    connect(sheet, &MoveToFolderSheet::rootChosen, this, [this, id] { moveFile(id, {}); });
    connect(sheet, &MoveToFolderSheet::folderChosen, this,
            [this, id](const QJsonObject& folder) { moveFile(id, folder); });
    sheet->open();
}

void DashboardScreen::moveFile(qint64 id, const std::optional<QJsonObject>& folder) {
    // Moving file 42 into folder 7 sends fileId 42 and folderId 7; moving it to the root sends
    // folderId as an explicit null.
    const QJsonObject body{{QStringLiteral("fileId"), id},
                           {QStringLiteral("folderId"), folder ? folder->value(QStringLiteral("id"))
                                                               : QJsonValue(QJsonValue::Null)}};
    changeThenReload(
        m_api.post(QStringLiteral("/api/folders/move-file"), body),
        folder ? tr("Moved to %1").arg(HubJson::text(folder->value(QStringLiteral("name"))))
               : tr("File moved to root"),
        tr("Failed: %1"));
}

// The request and both texts are taken by value, so they live in the coroutine until the hub has
// answered, even when the caller drops the returned task as moveFile does.
QCoro::Task<> DashboardScreen::changeThenReload(QCoro::Task<QJsonObject> request, QString success,
                                                QString failureFormat) {
    try {
        const QPointer<DashboardScreen> self(this);
        const HubOutcome outcome = co_await outcomeOf(std::move(request));
        // The request may outlast the screen. The change on the hub then stands, but there are no
        // lists to reload and nowhere to show a message.
        if (!self)
            co_return;
        if (!outcome.answer) {
            showMessage(failureFormat.arg(outcome.error));
            co_return;
        }
        // The reload is started but not awaited, so the message does not wait for the new lists.
        _loadFiles();
        showMessage(success);
    } catch (...) {
        // A task that nobody awaits lets nothing escape.
    }
}

void DashboardScreen::showMessage(const QString& text, std::optional<QColor> background) {
    SnackBar::showMessage(this, text, background.value_or(SnackBar::defaultBackground()));
}
