#pragma once

// Notification records and the hub's answers with them, as the notification tests script them.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// An entry shared 5 minutes before noon, 12 March 2024, with the body "You can view it".
inline QJsonObject notificationEntry(qint64 id, const QString& title, bool read) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("file_shared")},
            {QStringLiteral("title"), title},
            {QStringLiteral("body"), QStringLiteral("You can view it")},
            {QStringLiteral("created_at"), QStringLiteral("2024-03-12T11:55:00Z")},
            {QStringLiteral("is_read"), read ? 1 : 0}};
}

// The body of GET /api/notifications.
inline QByteArray notificationsAnswer(const QJsonArray& notifications, qint64 unread) {
    return QJsonDocument(QJsonObject{{QStringLiteral("notifications"), notifications},
                                     {QStringLiteral("unreadCount"), unread}})
        .toJson();
}
