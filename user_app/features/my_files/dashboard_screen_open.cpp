// The dashboard's opening and saving of files: View and Edit open the file with the system's
// application for its type, Save a copy keeps one where the member chooses, and a working copy
// changed on this computer can go back to the hub as a new file.
#include "core/ui/snack_bar.h"
#include "features/my_files/changed_copy_bar.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/working_copies.h"
#include "platform/file_dialogs.h"
#include "platform/url_opener.h"
#include "services/cancellation.h"
#include "services/hub_file_download.h"
#include "services/result_download.h"
#include "widgets/upload_widget.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <memory>

namespace {

// Smaller downloads are over before a progress could be read.
constexpr qint64 kProgressFrom = qint64(1) << 20;

QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / double(qint64(1) << 20), 'f', 1);
}

} // namespace

bool DashboardScreen::mayOpen(const FileRecord& file) {
    if (!UrlOpener::runsAsProgram(file.name))
        return true;
    showMessage(tr("%1 could run as a program, so Tarnel does not open it. Use Save a copy to "
                   "keep it.")
                    .arg(file.name));
    return false;
}

QCoro::Task<> DashboardScreen::openInViewer(FileRecord file) {
    const QPointer<DashboardScreen> self(this);
    try {
        if (!mayOpen(file))
            co_return;
        if (const std::optional<QString> cached = m_cache.find(file)) {
            co_await launch(*cached);
            co_return;
        }
        const QString target = m_cache.prepare(file);
        const std::optional<QString> path = co_await download(file, target, tr("Opening %1…"));
        if (!path)
            QDir().rmdir(QFileInfo(target).path()); // the file's folder, when nothing is in it
        if (!self || !path)
            co_return;
        m_cache.store(file, *path);
        co_await launch(*path);
    } catch (const std::exception& error) {
        if (self)
            showMessage(tr("Could not open %1: %2").arg(file.name, errorText(error)));
    } catch (...) {
        // A task that nobody awaits lets nothing escape.
    }
}

QCoro::Task<> DashboardScreen::openWorkingCopy(FileRecord file) {
    const QPointer<DashboardScreen> self(this);
    try {
        if (!mayOpen(file))
            co_return;
        // Changes not uploaded yet are the member's work: opened again, never downloaded over.
        std::optional<QString> path = m_copies->changedCopy(file);
        if (!path) {
            const QString target = m_copies->prepare(file);
            path = co_await download(file, target, tr("Opening %1…"));
            if (!path)
                QDir().rmdir(QFileInfo(target).path()); // the copy's folder, when nothing is in it
            if (!self || !path)
                co_return;
            m_copies->adopt(file, *path, isOwn(file) ? file.folderId : std::nullopt);
        }
        m_copies->watch(*path);
        co_await launch(*path);
    } catch (const std::exception& error) {
        if (self)
            showMessage(tr("Could not open %1: %2").arg(file.name, errorText(error)));
    } catch (...) {
    }
}

QCoro::Task<> DashboardScreen::saveCopy(FileRecord file) {
    const QPointer<DashboardScreen> self(this);
    try {
        QString suggested;
        try {
            suggested = ResultDownload::savedName(file.name);
        } catch (const DownloadError&) {
            // The member names it in the dialog.
        }
        const QString target =
            FileDialogs::instance().pickSaveFile(window(), tr("Save a copy"), suggested);
        if (!self || target.isEmpty())
            co_return;
        const std::optional<QString> path = co_await download(file, target, tr("Saving %1…"));
        if (!self || !path)
            co_return;
        const QPointer<SnackBar> bar = SnackBar::showMessage(
            this, tr("Saved %1").arg(QFileInfo(*path).fileName()), SnackBar::defaultBackground());
        if (!bar)
            co_return;
        bar->setAction(tr("Show in folder"));
        const QString folder = QFileInfo(*path).absolutePath();
        connect(bar, &SnackBar::actionTriggered, this, [this, folder] { launch(folder); });
    } catch (const std::exception& error) {
        if (self)
            showMessage(tr("Could not save %1: %2").arg(file.name, errorText(error)));
    } catch (...) {
    }
}

QCoro::Task<std::optional<QString>> DashboardScreen::download(FileRecord file, QString target,
                                                              QString progressFormat) {
    const QPointer<DashboardScreen> self(this);
    const auto cancellation = std::make_shared<Cancellation>();
    // A screen that goes (the member signed out) takes its downloads with it; later, so that no
    // download ends inside the screen's destructor.
    connect(this, &QObject::destroyed, cancellation.get(), &Cancellation::cancel,
            Qt::QueuedConnection);
    QPointer<SnackBar> progress;
    bool progressShown = false;
    const qint64 total = file.size;
    const QString name = QFileInfo(target).fileName();
    const auto showProgress = [&, self](qint64 received) {
        if (!self || (total <= kProgressFrom && received <= kProgressFrom))
            return;
        const QString text =
            total >= received
                ? tr("%1 %2 of %3 MB")
                      .arg(progressFormat.arg(name), megabytes(received), megabytes(total))
                : tr("%1 %2 MB").arg(progressFormat.arg(name), megabytes(received));
        if (!progressShown) {
            // Stays until the download ends; a newer message may take its place.
            progressShown = true;
            progress = SnackBar::showMessage(self, text, SnackBar::defaultBackground(),
                                             std::chrono::milliseconds::zero());
            if (!progress)
                return;
            progress->setObjectName(QStringLiteral("downloadProgress"));
            progress->setMessageFocusable();
            progress->setAction(tr("Cancel"));
            connect(progress, &SnackBar::actionTriggered, cancellation.get(),
                    &Cancellation::cancel);
        } else if (progress) {
            progress->setText(text);
        }
    };
    std::optional<QString> saved;
    try {
        saved = co_await HubFileDownload::toFile(m_api, file.id.value_or(0), target, showProgress,
                                                 cancellation.get());
    } catch (const CancelledError&) {
    } catch (const DownloadError& error) {
        if (self)
            showMessage(error.text() == HubFileDownload::noDownloads()
                            ? error.text()
                            : tr("Could not download %1: %2").arg(file.name, errorText(error)));
    } catch (const std::exception& error) {
        if (self)
            showMessage(tr("Could not download %1: %2").arg(file.name, errorText(error)));
    }
    if (progress)
        progress->dismiss();
    co_return self ? saved : std::nullopt;
}

QCoro::Task<> DashboardScreen::launch(QString path) {
    const QPointer<DashboardScreen> self(this);
    const std::optional<QString> failure = co_await UrlOpener::openLocal(path);
    if (self && failure)
        showMessage(*failure);
}

QCoro::Task<> DashboardScreen::uploadChangedCopy(QString path) {
    const QPointer<DashboardScreen> self(this);
    const QFileInfo before(path);
    const qint64 size = before.size();
    const qint64 modified = before.lastModified().toMSecsSinceEpoch();
    m_changedBar->setUploading(true);
    ApiService::UploadOptions options;
    if (const std::optional<qint64> folder = m_copies->folderOf(path))
        options.fields.append({QStringLiteral("folderId"), QString::number(*folder)});
    std::optional<QString> failure;
    try {
        const QStringList files{path};
        (void)co_await m_api.uploadFiles(UploadWidget::uploadPath(), files, options);
    } catch (const std::exception& error) {
        failure = errorText(error);
    } catch (...) {
        failure = tr("Upload failed");
    }
    if (!self)
        co_return;
    m_changedBar->setUploading(false);
    if (failure) {
        showMessage(tr("Upload failed: %1").arg(*failure));
        co_return;
    }
    // What was uploaded is on the hub; a change made while it went out is still to go.
    m_copies->markUploaded(path, size, modified);
    if (m_changedBar->path() == path)
        m_changedBar->hide();
    _loadFiles();
    if (_currentFolderId)
        _loadFolderContents(*_currentFolderId);
    showMessage(tr("Uploaded %1 as a new file").arg(QFileInfo(path).fileName()));
}
