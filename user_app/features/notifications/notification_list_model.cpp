/*
 * Holds the hub's list and tells the view about each new one with the mildest signal that fits.
 * setNotifications() tries the cases in turn: an equal list, the same ids in the same order, one
 * entry less, and last a full reset. Texts are not stored; content() derives them from the record
 * and the clock on request, so a new clock needs no more than dataChanged.
 */
#include "features/notifications/notification_list_model.h"

#include <QJsonObject>

namespace {

QJsonValue idAt(const QJsonArray& list, qsizetype row) {
    // An entry that is no object or has no id gives an undefined value, so two such entries count
    // as the same.
    return list.at(row).toObject().value(QStringLiteral("id"));
}

bool sameEntries(const QJsonArray& a, const QJsonArray& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype row = 0; row < a.size(); ++row)
        if (idAt(a, row) != idAt(b, row))
            return false;
    return true;
}

// The row that `shorter` lacks when it is `longer` less exactly one entry, else -1.
qsizetype removedRow(const QJsonArray& longer, const QJsonArray& shorter) {
    if (longer.size() != shorter.size() + 1)
        return -1;
    // Skip the common start, then check that the rest matches when shifted by one. For [A, B, C]
    // and [A, C] the first loop stops at 1, C equals C, and the result is 1. If the last entry
    // went, the first loop runs through and row is already that entry's index.
    qsizetype row = 0;
    while (row < shorter.size() && longer.at(row) == shorter.at(row))
        ++row;
    for (qsizetype rest = row; rest < shorter.size(); ++rest)
        if (longer.at(rest + 1) != shorter.at(rest))
            return -1;
    return row;
}

} // namespace

NotificationListModel::NotificationListModel(NotificationCard::Clock clock, QObject* parent)
    : QAbstractListModel(parent)
    , m_clock(std::move(clock)) {}

void NotificationListModel::setClock(NotificationCard::Clock clock) {
    m_clock = std::move(clock);
    // An empty list has no last row to name in the signal.
    if (!m_notifications.isEmpty())
        emit dataChanged(index(0), index(int(m_notifications.size()) - 1));
}

void NotificationListModel::setNotifications(const QJsonArray& notifications) {
    if (notifications == m_notifications)
        return;
    if (!m_notifications.isEmpty() && sameEntries(m_notifications, notifications)) {
        m_notifications = notifications;
        emit dataChanged(index(0), index(int(m_notifications.size()) - 1));
        return;
    }
    // Whole records are compared here, not ids: a removal that comes with a change in another
    // record ends in the reset below.
    if (const qsizetype row = removedRow(m_notifications, notifications); row >= 0) {
        // The view must hear of the removal while the old rows are still in place, so the list is
        // replaced between the two calls.
        beginRemoveRows({}, int(row), int(row));
        m_notifications = notifications;
        endRemoveRows();
        return;
    }
    beginResetModel();
    m_notifications = notifications;
    endResetModel();
}

QJsonObject NotificationListModel::record(int row) const {
    // A row outside the list gives an empty record.
    return row >= 0 && row < m_notifications.size() ? m_notifications.at(row).toObject()
                                                    : QJsonObject();
}

NotificationCard::Content NotificationListModel::content(int row) const {
    // The clock must hold a function: calling an empty one throws std::bad_function_call.
    return NotificationCard::contentOf(record(row), m_clock());
}

int NotificationListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: no row has children.
    return parent.isValid() ? 0 : int(m_notifications.size());
}

QVariant NotificationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_notifications.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return content(index.row()).title;
    case Qt::AccessibleDescriptionRole: {
        const NotificationCard::Content shown = content(index.row());
        QStringList lines;
        if (shown.body)
            lines.append(*shown.body);
        lines.append(shown.time);
        if (shown.unread)
            lines.append(tr("Unread"));
        return lines.join(QLatin1Char('\n'));
    }
    case RecordRole:
        return record(index.row());
    default:
        return {};
    }
}
