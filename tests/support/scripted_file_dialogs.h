#pragma once

#include "platform/file_dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

// File and folder pickers that answer with what the test put in, in order, and record what they
// were asked. An empty answer is a cancelled dialog.
class ScriptedFileDialogs final : public FileDialogs {
public:
    struct Asked {
        QString title;
        QStringList extensions;
    };

    QList<QStringList> fileAnswers;
    QStringList folderAnswers;
    QStringList saveAnswers;
    QList<Asked> fileRequests;
    int folderRequests = 0;
    QStringList saveSuggestions; // the names that the save dialog offered

    QStringList pickFiles(QWidget*, const QString& title, const QStringList& extensions) override {
        fileRequests.append({title, extensions});
        return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
    }

    QString pickFolder(QWidget*, const QString&) override {
        ++folderRequests;
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }

    QString pickSaveFile(QWidget*, const QString&, const QString& suggestedName) override {
        saveSuggestions.append(suggestedName);
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
};
