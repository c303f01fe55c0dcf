// Each member's notifications.

#include "hub_store.h"
#include "hub_store_detail.h"
#include "refusal.h"

using store_detail::optionalId;
using store_detail::optionalText;

// Reads and writes the notifications table, where each row belongs to one user. Here notify adds
// an unread row stamped with the current time but takes no lock of its own: share and
// sendByOfficeId call it while holding m_mutex and inside their transaction, so the notice is
// committed together with the change it reports. The methods that take a Caller filter by its id,
// so members reach only their own rows.
void HubStore::notify(std::int64_t userId, const QString& type, const QString& title,
                      const std::optional<QString>& body, std::optional<std::int64_t> fileId) {
    m_db.prepare("INSERT INTO notifications (user_id, type, title, body, file_id, is_read, "
                 "created_at) VALUES (?, ?, ?, ?, ?, 0, ?)")
        .bindAll(userId, type, title, body, fileId, now())
        .run();
}

QJsonObject HubStore::notifications(const Caller& caller) {
    std::scoped_lock lock(m_mutex);
    // Rows with the same created_at fall back to the higher id first, which keeps the order
    // stable.
    Statement query = m_db.prepare("SELECT id, type, title, body, file_id, is_read, created_at "
                                   "FROM notifications WHERE user_id = ? "
                                   "ORDER BY created_at DESC, id DESC");
    query.bindAll(caller.id);
    QJsonArray list;
    qint64 unread = 0;
    while (query.step()) {
        const std::int64_t read = query.integer(5);
        // Whatever is not exactly 1 counts as unread, the same test as markAllRead's `is_read <>
        // 1`.
        if (read != 1)
            ++unread;
        list.append(QJsonObject{{QStringLiteral("id"), qint64{query.integer(0)}},
                                {QStringLiteral("type"), query.text(1)},
                                {QStringLiteral("title"), query.text(2)},
                                {QStringLiteral("body"), optionalText(query.optionalText(3))},
                                {QStringLiteral("file_id"), optionalId(query.optionalInteger(4))},
                                {QStringLiteral("is_read"), qint64{read}},
                                {QStringLiteral("created_at"), query.text(6)}});
    }
    return QJsonObject{{QStringLiteral("notifications"), list},
                       {QStringLiteral("unreadCount"), unread}};
}

void HubStore::markRead(const Caller& caller, std::int64_t notificationId) {
    std::scoped_lock lock(m_mutex);
    m_space.requireRoom();
    m_db.prepare("UPDATE notifications SET is_read = 1 WHERE id = ? AND user_id = ?")
        .bindAll(notificationId, caller.id)
        .run();
    // The user_id condition makes another member's notification answer like an unknown id. A row
    // that is already read still matches, so marking it twice succeeds.
    if (m_db.changes() == 0)
        throw Refusal(404, QStringLiteral("Notification not found"));
}

int HubStore::markAllRead(const Caller& caller) {
    std::scoped_lock lock(m_mutex);
    m_space.requireRoom();
    // Skipping rows already read makes the result the number that changed: with five
    // notifications, two of them read, it returns 3, and 0 when called again.
    m_db.prepare("UPDATE notifications SET is_read = 1 WHERE user_id = ? AND is_read <> 1")
        .bindAll(caller.id)
        .run();
    return m_db.changes();
}

void HubStore::deleteNotification(const Caller& caller, std::int64_t notificationId) {
    std::scoped_lock lock(m_mutex);
    m_space.usingReserve([&] {
        m_db.prepare("DELETE FROM notifications WHERE id = ? AND user_id = ?")
            .bindAll(notificationId, caller.id)
            .run();
    });
    if (m_db.changes() == 0)
        throw Refusal(404, QStringLiteral("Notification not found"));
}

// Unlike notify, this takes the lock itself and lets the caller set the read state and the time,
// so a notification can be stored as already read or with a past date.
void HubStore::addNotification(std::int64_t userId, const QString& type, const QString& title,
                               const std::optional<QString>& body,
                               std::optional<std::int64_t> fileId, bool read,
                               const QString& createdAt) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("INSERT INTO notifications (user_id, type, title, body, file_id, is_read, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bindAll(userId, type, title, body, fileId, read ? 1 : 0, createdAt)
        .run();
}
