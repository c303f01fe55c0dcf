/*
 * Builds the inputs for table-driven tests of how a client copes with bad answers: replies broken
 * at the transport level, one reply delimited in another way, and JSON values of the wrong type.
 * Replies are only described here, as FakeHub::Reply values; serving them is the fake hub's work.
 * The JSON text from wrongValues can go straight into withKey, under a key that keysOf lists, so a
 * test can spoil a sound record one key at a time. No state is kept between calls.
 */
#include "support/hostile_answers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <tuple>

namespace HostileAnswers {

namespace {

// The value is wrapped in a list and taken out again, so that a bare value parses too: 7 becomes
// [7], whose first element is the number 7.
QJsonValue parsed(const QByteArray& json) {
    return QJsonDocument::fromJson('[' + json + ']').array().first();
}

} // namespace

QList<Answer> transportFailures(const QByteArray& good) {
    using Mode = FakeHub::Reply::Mode;
    const qsizetype half = good.size() / 2;
    // The sound answer behind 100 MB of padding: read whole, it would be accepted.
    const QByteArray huge = R"({"pad":")" + QByteArray(100 << 20, 'x') + "\"," + good.mid(1);
    // Well-formed JSON that fails by its depth alone, far past the 1024 levels at which Qt's
    // parser gives up.
    const QByteArray deep = R"({"x":)" + QByteArray(10000, '[') + QByteArray(10000, ']') + '}';
    const QByteArray html = "<!DOCTYPE html>\n<html><head><title>Router</title></head>"
                            "<body><h1>Welcome</h1><p>Please log in.</p></body></html>\n";
    // C3 opens a two-byte UTF-8 sequence and 28 cannot continue one. As good.mid(1) drops the
    // opening brace, good's own keys follow "x"; an empty object would leave a dangling comma and
    // break the JSON for a second reason.
    const QByteArray notUtf8 = R"({"x":"caf)"
                               "\xC3\x28"
                               "\"," +
                               good.mid(1);
    const QString invalid = QStringLiteral("Invalid response from server");
    return {
        {"truncated body", {.body = good.left(half)}, invalid, {}},
        {"not UTF-8",
         {.body = notUtf8},
         QStringLiteral("The hub's answer is not valid UTF-8."),
         {}},
        {"HTML with status 200", {.body = html}, invalid, {}},
        {"nested 10,000 deep", {.body = deep}, invalid, {}},
        {"100 MB body", {.body = huge}, invalid, {}},
        {"100 MB body, no length", {.body = huge, .contentLength = -1}, invalid, {}},
        {"no answer", {.mode = Mode::NoAnswer}, kIdleText, {}},
        {"trickled, a byte a second",
         {.body = " {} ", .mode = Mode::Trickle, .trickleMs = 1000},
         std::nullopt,
         "{}"},
        {"closed half way",
         {.body = good, .mode = Mode::CutOff, .cutOffAfter = half},
         QString(),
         {}},
        {"length over the body, then closed",
         {.body = good, .contentLength = good.size() + 100},
         QString(),
         {}},
        {"length over the body, kept open",
         {.body = good,
          .mode = Mode::Stall,
          .cutOffAfter = good.size(),
          .contentLength = good.size() + 100},
         kIdleText,
         {}},
    };
}

FakeHub::Reply framed(FakeHub::Reply reply, Framing framing) {
    switch (framing) {
    case Framing::Length:
        break;
    case Framing::UntilClose:
        reply.contentLength = -1;
        break;
    case Framing::Chunked: {
        QByteArray chunks;
        const qsizetype half = reply.body.size() / 2;
        // An empty half is skipped, because a chunk of size 0 ends the body: a one-byte body has
        // an empty first half. "hello" becomes 2, "he", 3, "llo" and then the closing 0, with
        // sizes in hexadecimal.
        for (const QByteArray& chunk : {reply.body.left(half), reply.body.mid(half)})
            if (!chunk.isEmpty())
                chunks += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        reply.body = chunks + "0\r\n\r\n";
        reply.headers.append(
            {QByteArrayLiteral("Transfer-Encoding"), QByteArrayLiteral("chunked")});
        reply.contentLength = -1;
        break;
    }
    }
    return reply;
}

QList<std::pair<QByteArray, QByteArray>> wrongValues(const QJsonValue& right) {
    const QList<std::tuple<QByteArray, QByteArray, QJsonValue::Type>> all = {
        {"number", "7", QJsonValue::Double},
        {"text", R"("7")", QJsonValue::String},
        {"null", "null", QJsonValue::Null},
        {"list", R"([1, "a"])", QJsonValue::Array},
        {"object", R"({"a": 1})", QJsonValue::Object}};
    QList<std::pair<QByteArray, QByteArray>> wrong;
    // Types are compared, not values, so a right value of "abc" drops only the text "7". A boolean
    // matches none of the five, and all of them stay.
    for (const auto& [name, value, type] : all)
        if (type != right.type())
            wrong.append({name, value});
    return wrong;
}

QByteArray withKey(const QByteArray& record, const QString& key, const QByteArray& value) {
    QJsonObject object = QJsonDocument::fromJson(record).object();
    // A missing key and a null one are separate cases: empty text removes the key, while the text
    // null stores a JSON null.
    if (value.isEmpty())
        object.remove(key);
    else
        object.insert(key, parsed(value));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// QJsonObject keeps its keys sorted, so {"b":1,"a":2} gives a, then b.
QStringList keysOf(const QByteArray& record) {
    return QJsonDocument::fromJson(record).object().keys();
}

} // namespace HostileAnswers
