#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// Lenient readers of the records that the hub sends: a value of the wrong type reads as if it
// were absent, so that no odd record can break a screen. Use them for every field a screen reads.
namespace HubJson {

// `value` when it is a JSON number holding a whole number within qint64, else nothing.
[[nodiscard]] std::optional<qint64> integer(const QJsonValue& value);

// The text of `value`, or an empty text when it is absent or not text.
[[nodiscard]] QString text(const QJsonValue& value);

// The text of `value`, or nothing when it is absent or not text (for fields that must be there).
[[nodiscard]] std::optional<QString> optionalText(const QJsonValue& value);

// Whether `value` is the JSON value true (anything else, "true" or 1 included, is false).
[[nodiscard]] bool isTrue(const QJsonValue& value);

// The list in `value`: empty when absent or null, nothing when it holds anything else (which a
// caller treats as a failed answer, so that what is shown stays).
[[nodiscard]] std::optional<QJsonArray> list(const QJsonValue& value);

// The object in `value`, or nothing when it is not an object.
[[nodiscard]] std::optional<QJsonObject> object(const QJsonValue& value);

} // namespace HubJson
