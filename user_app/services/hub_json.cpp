/*
 * Reads JSON values leniently by testing the type before converting, so a mismatch gives nothing,
 * false or an empty value.
 */
#include "services/hub_json.h"

#include <cmath>
#include <limits>

namespace HubJson {

std::optional<qint64> integer(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // Whole numbers beyond 2^53 arrive as doubles; those within qint64 still count.
    const double number = value.toDouble();
    // As a double, the qint64 maximum rounds up to 2^63, which no longer fits, so that bound is
    // refused with >=, while -2^63 is exact and passes.
    if (std::trunc(number) != number || number < double(std::numeric_limits<qint64>::min()) ||
        number >= double(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // Asks the value itself, since `number` may have lost digits: a stored 9007199254740993 comes
    // back whole, not as 9007199254740992.
    return value.toInteger(qint64(number));
}

QString text(const QJsonValue& value) {
    return value.isString() ? value.toString() : QString();
}

std::optional<QString> optionalText(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

bool isTrue(const QJsonValue& value) {
    return value.isBool() && value.toBool();
}

std::optional<QJsonArray> list(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
        return QJsonArray();
    if (!value.isArray())
        return std::nullopt;
    return value.toArray();
}

std::optional<QJsonObject> object(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

} // namespace HubJson
