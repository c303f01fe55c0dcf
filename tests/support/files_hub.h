#pragma once

#include "support/fake_hub.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The hub's routes that the Files screen loads, as its tests script them on the fake hub.
inline const QString myPath = QStringLiteral("/api/files/my");
inline const QString sharedPath = QStringLiteral("/api/files/shared-with-me");
inline const QString treePath = QStringLiteral("/api/folders/tree");
inline const QString searchPath = QStringLiteral("/api/files/search");

inline FakeHub::Reply ok(const QByteArray& body) {
    return {.status = 200, .body = body};
}

// Answered once the test releases it.
inline FakeHub::Reply held(const QByteArray& body) {
    return {.status = 200, .body = body, .mode = FakeHub::Reply::Mode::Held};
}

// An answer holding `records` under `key`.
inline QByteArray listAnswer(const QJsonArray& records, const char* key = "files") {
    return QJsonDocument(QJsonObject{{QString::fromLatin1(key), records}}).toJson();
}

// The three lists that every load of the Files screen asks for.
inline void routeLists(FakeHub& hub, const QByteArray& mine, const QByteArray& shared,
                       const QByteArray& tree) {
    hub.route("GET", myPath, ok(mine));
    hub.route("GET", sharedPath, ok(shared));
    hub.route("GET", treePath, ok(tree));
}
