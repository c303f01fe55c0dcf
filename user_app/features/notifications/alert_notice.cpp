/*
 * Words the notice for newly arrived entries: three give "3 new notifications" with the newest
 * one's title as message, and an empty list gives two empty texts.
 */
#include "features/notifications/alert_notice.h"

#include "services/hub_json.h"

#include <QCoreApplication>

AlertNotice AlertNotice::of(const QList<QJsonObject>& entries) {
    if (entries.isEmpty())
        return {};
    const QJsonObject& newest = entries.first();
    const QString title = HubJson::text(newest.value(QStringLiteral("title")));
    if (entries.size() == 1)
        return {title, HubJson::text(newest.value(QStringLiteral("body")))};
    return {QCoreApplication::translate("AlertNotice", "%1 new notifications").arg(entries.size()),
            title};
}
