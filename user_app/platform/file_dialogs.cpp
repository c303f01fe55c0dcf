/*
 * Puts Qt's static file dialogs behind a replaceable instance that starts out as the native
 * pickers. Each picker returns only once the user has answered.
 */
#include "platform/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace {
std::unique_ptr<FileDialogs>& registered() {
    static std::unique_ptr<FileDialogs> dialogs = std::make_unique<NativeFileDialogs>();
    return dialogs;
}
} // namespace

FileDialogs& FileDialogs::instance() {
    return *registered();
}

void FileDialogs::setInstance(std::unique_ptr<FileDialogs> dialogs) {
    // Null restores the native pickers, so instance() never dereferences an empty pointer; the
    // replaced object is destroyed here.
    registered() = dialogs ? std::move(dialogs) : std::make_unique<NativeFileDialogs>();
}

QStringList NativeFileDialogs::pickFiles(QWidget* parent, const QString& title,
                                         const QStringList& extensions) {
    // Stays empty without extensions, and then the dialog does not filter.
    QString filter;
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& extension : extensions)
            patterns.append(QStringLiteral("*.") + extension);
        // For example, "pdf" and "png" give "*.pdf *.png", a single filter that accepts either.
        filter = patterns.join(QLatin1Char(' '));
    }
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

QString NativeFileDialogs::pickFolder(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title);
}

QString NativeFileDialogs::pickSaveFile(QWidget* parent, const QString& title,
                                        const QString& suggestedName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Folder and name are joined into one path, so the dialog opens there with the name filled in.
    return QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(suggestedName));
}
