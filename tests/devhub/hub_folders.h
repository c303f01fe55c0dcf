#pragma once

// What the tests of a hub in their own process read back: the files in its data folder, and the
// bytes of a stored file.

#include "services/api_service.h"
#include "support/hub_calls.h"
#include "support/in_process_hub.h"
#include "support/raw_connection.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonObject>
#include <QStringList>

// The names of the stored files.
[[nodiscard]] inline QStringList storedFiles(const InProcessHub& hub) {
    return filesIn(QDir(hub.dataDir()).filePath(QStringLiteral("files")));
}

// Everything in the hub's work folder, at any depth.
[[nodiscard]] inline QStringList workEntries(const InProcessHub& hub) {
    const QString work = QDir(hub.dataDir()).filePath(QStringLiteral("work"));
    QStringList entries;
    QDirIterator it(work, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(work).relativeFilePath(it.next());
    return entries;
}

// The bytes of `file` as `api`'s member downloads them; empty when the download is refused.
[[nodiscard]] inline QByteArray downloaded(const InProcessHub& hub, const ApiService& api,
                                           const QJsonObject& file) {
    const RawAnswer answer = rawGet(
        hub.baseUrl() +
            QStringLiteral("/api/files/%1/download").arg(file[QStringLiteral("id")].toInteger()),
        *api.token());
    return answer.status == 200 ? answer.body : QByteArray();
}
