#pragma once

#include "features/notifications/notification_card.h"

#include <QAbstractListModel>
#include <QJsonArray>

// The notifications as the hub sent them, in its order. A new list that differs from the shown
// one only in its records' contents updates the rows in place, and one that lacks just one
// entry removes that row, so that the current row and the scroll position stay; any other list
// replaces the rows.
class NotificationListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        RecordRole = Qt::UserRole + 1, // the record, a QJsonObject
    };

    explicit NotificationListModel(NotificationCard::Clock clock, QObject* parent = nullptr);

    void setNotifications(const QJsonArray& notifications);
    void setClock(NotificationCard::Clock clock);
    [[nodiscard]] QJsonObject record(int row) const;
    [[nodiscard]] NotificationCard::Content content(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    // The display and accessible text is the title; the description holds the other texts.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    NotificationCard::Clock m_clock;
    QJsonArray m_notifications;
};
