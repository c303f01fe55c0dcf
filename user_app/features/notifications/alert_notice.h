#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// What a desktop notification says about entries that have just arrived: for one, its title and
// message; for several, how many, with the newest one's title. Plain text.
struct AlertNotice {
    QString title;
    QString message;

    // `entries` in the hub's order, newest first; at least one.
    [[nodiscard]] static AlertNotice of(const QList<QJsonObject>& entries);

    friend bool operator==(const AlertNotice&, const AlertNotice&) = default;
};
