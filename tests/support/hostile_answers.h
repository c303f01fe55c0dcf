#pragma once

#include "support/fake_hub.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// What a broken or hostile hub answers in place of a sound answer, for the tables of the hostile
// hub tests.
namespace HostileAnswers {

// The idle limit the tests give the client, and the text of a call that it ended.
inline constexpr std::chrono::milliseconds kIdleLimit{2500};
inline const QString kIdleText =
    QStringLiteral("The hub stopped answering: nothing arrived for 3 s.");

struct Answer {
    QByteArray name;
    FakeHub::Reply reply;
    // How the call fails: the start of its text form ("" for any text); nothing when the body
    // is decoded after all (trickled answers), as `decodedBody`.
    std::optional<QString> failure;
    QByteArray decodedBody;
};

// The answers that break at the transport or format level, built around `good`, a sound JSON
// object with at least one key: cut short, not UTF-8, HTML, too deep, 100 MB, silent, trickled,
// closed half way, and a Content-Length larger than the body.
[[nodiscard]] QList<Answer> transportFailures(const QByteArray& good);

// How an answer's body is delimited on the wire: by its Content-Length, in chunks, or by the end
// of the connection (no length, as an HTTP/1.0 server sends it).
enum class Framing { Length, Chunked, UntilClose };

// `reply` with its body delimited as `framing` says; chunked, it goes in two chunks.
[[nodiscard]] FakeHub::Reply framed(FakeHub::Reply reply, Framing framing);

// A key's value (JSON text) of each wrong type, named, for a key whose right value is like
// `right`: a number, text, null, a list and an object, less the one of right's type.
[[nodiscard]] QList<std::pair<QByteArray, QByteArray>> wrongValues(const QJsonValue& right);

// `record` (a JSON object's text) with `key` set to `value` (JSON text), or without it when
// `value` is empty.
[[nodiscard]] QByteArray withKey(const QByteArray& record, const QString& key,
                                 const QByteArray& value);

// The keys of `record` (a JSON object's text), in their order.
[[nodiscard]] QStringList keysOf(const QByteArray& record);

} // namespace HostileAnswers
