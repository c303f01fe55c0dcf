#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// What a finished hub call gave, for screens that show either its answer or its failure.
struct HubOutcome {
    std::optional<QJsonObject> answer; // absent when the call failed
    QString error;                     // the failure's text as screens show it (errorText)
};

// Awaits `request` and never throws: a failure of any kind becomes its text.
[[nodiscard]] QCoro::Task<HubOutcome> outcomeOf(QCoro::Task<QJsonObject> request);
