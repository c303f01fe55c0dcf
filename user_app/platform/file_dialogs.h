#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

// The system's file and folder pickers, the only native dialogs of the client.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Full paths of the chosen files, in the order chosen; empty when cancelled. With
    // `extensions` (without dots), only files with one of them can be chosen.
    [[nodiscard]] virtual QStringList pickFiles(QWidget* parent, const QString& title,
                                                const QStringList& extensions) = 0;
    // The chosen folder's full path; empty when cancelled.
    [[nodiscard]] virtual QString pickFolder(QWidget* parent, const QString& title) = 0;
    // The full path to save a file at, offered as `suggestedName` in the user's downloads
    // folder; empty when cancelled. The dialog itself asks before an existing file is replaced.
    [[nodiscard]] virtual QString pickSaveFile(QWidget* parent, const QString& title,
                                               const QString& suggestedName) = 0;

    // The registered pickers; the system's own until something else is registered.
    [[nodiscard]] static FileDialogs& instance();
    static void setInstance(std::unique_ptr<FileDialogs> dialogs);
};

// The system's pickers.
class NativeFileDialogs final : public FileDialogs {
public:
    QStringList pickFiles(QWidget* parent, const QString& title,
                          const QStringList& extensions) override;
    QString pickFolder(QWidget* parent, const QString& title) override;
    QString pickSaveFile(QWidget* parent, const QString& title,
                         const QString& suggestedName) override;
};
