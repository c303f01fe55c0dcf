#include "services/hub_errors.h"

#include "services/hub_transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The longest reason phrase shown as the server sent it; a longer one is not one.
constexpr qsizetype kMaxReasonBytes = 64;

// The standard reason phrases of the error statuses worded as "The hub answered".
constexpr std::pair<int, const char*> kStandardReasons[] = {
    {400, "Bad Request"},
    {402, "Payment Required"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
};

// The standard reason phrase of `status`; empty for one that has none.
QString standardReason(int status) {
    const auto* found = std::find_if(std::begin(kStandardReasons), std::end(kStandardReasons),
                                     [status](const auto& known) { return known.first == status; });
    return found == std::end(kStandardReasons) ? QString() : QString::fromLatin1(found->second);
}

// The reason phrase to show: the server's when it is short printable text, else the standard one.
QString reasonFor(int status, QByteArrayView sent) {
    const QByteArrayView trimmed = sent.trimmed();
    const bool printable =
        std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= ' ' && c <= '~'; });
    if (!trimmed.isEmpty() && trimmed.size() <= kMaxReasonBytes && printable)
        return QString::fromLatin1(trimmed);
    return standardReason(status);
}

// An error status whose body is not a JSON object: the hub did not word it (a server in front of
// it answered, or one that is not the hub), so the status does.
[[noreturn]] void throwUnworded(int status, const QString& fallback, const AnswerSource& source) {
    switch (status) {
    case 413:
        throw ApiException(
            QStringLiteral("The file is too large for the hub (or a server in front of it)"));
    case 502:
    case 503:
    case 504:
        throw NetworkError::behindServer(source.host);
    case 401:
    case 403:
    case 404:
    case 405:
        throw ApiException(fallback);
    default:
        break;
    }
    if (status >= 500)
        throw ApiException(fallback);
    throw ApiException(QStringLiteral("The hub answered %1 %2")
                           .arg(status)
                           .arg(reasonFor(status, source.reason))
                           .trimmed());
}

// What is wrong with a body that is not one JSON object.
enum class BodyFault { None, NotUtf8, NotJson, Empty, NotObject };

struct ParsedBody {
    QJsonObject object;
    BodyFault fault = BodyFault::None;
};

ParsedBody parseBody(const QByteArray& body) {
    // Checked in place: decoding a listing of many files into a string only to check it took
    // as long again as copying it.
    if (!QByteArrayView(body).isValidUtf8())
        return {.fault = BodyFault::NotUtf8};
    // Parsed inside a list so that any JSON value, not only an object or a list, is recognised.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {.fault = BodyFault::NotJson};
    const QJsonArray values = document.array();
    if (values.isEmpty())
        return {.fault = BodyFault::Empty};
    if (values.size() > 1)
        return {.fault = BodyFault::NotJson};
    if (!values.first().isObject())
        return {.fault = BodyFault::NotObject};
    return {.object = values.first().toObject()};
}

} // namespace

NetworkError NetworkError::behindServer(const QString& host) {
    return NetworkError(QStringLiteral("The hub is not answering behind %1").arg(host),
                        Reason::BehindServer);
}

bool NetworkError::hubUnreachable() const noexcept {
    switch (m_reason) {
    case Reason::Refused:
    case Reason::HostNotFound:
    case Reason::Unreachable:
    case Reason::BehindServer:
    case Reason::Timeout:
    case Reason::Unknown: // how the system reports some unreachable hosts and networks
        return true;
    case Reason::Closed:
    case Reason::Tls:
    case Reason::RedirectRefused:
    case Reason::TooManyRedirects:
    case Reason::Protocol:
        return false;
    }
    return false;
}

QString errorText(const std::exception& error) {
    // By design every "Exception: " goes, wherever it stands, not only a leading one.
    return QString::fromUtf8(error.what()).remove(QStringLiteral("Exception: "));
}

FormatError malformedAnswer(bool validUtf8) {
    return FormatError(validUtf8 ? QString::fromLatin1(HubTransport::kInvalidResponse)
                                 : QStringLiteral("The hub's answer is not valid UTF-8."));
}

QJsonObject decodeAnswer(int status, const QByteArray& body, const QString& fallback,
                         const AnswerSource& source) {
    ParsedBody read = parseBody(body);
    if (status >= 400 && read.fault != BodyFault::None)
        throwUnworded(status, fallback, source);
    switch (read.fault) {
    case BodyFault::NotUtf8:
        throw malformedAnswer(false);
    case BodyFault::NotJson:
        throw malformedAnswer(true);
    case BodyFault::Empty:
        throw FormatError(QStringLiteral("The hub's answer is empty."));
    case BodyFault::NotObject:
        throw TypeError(QStringLiteral("The hub's answer is not a JSON object."));
    case BodyFault::None:
        break;
    }

    if (status < 400)
        return std::move(read.object);
    const QJsonValue error = read.object.value(QStringLiteral("error"));
    if (error.isUndefined() || error.isNull())
        throw ApiException(fallback);
    if (!error.isString())
        throw TypeError(
            QStringLiteral("The hub's error answer carries an error that is not text."));
    throw ApiException(error.toString());
}

QJsonObject decodeListAnswer(int status, const QByteArray& body, const QString& fallback,
                             const AnswerSource& source, const QString& key, ListReader& reader) {
    QJsonObject answer = decodeAnswer(status, body, fallback, source);
    QJsonValue value = answer.take(key);
    if (value.isArray()) {
        QJsonArray entries = value.toArray();
        value = QJsonValue(); // the reader holds the entries alone and may let them go
        const qsizetype count = entries.size();
        reader.begin();
        reader.read(0, std::move(entries));
        reader.end(count);
        answer.insert(key, QJsonArray());
    } else if (!value.isUndefined()) {
        answer.insert(key, value);
    }
    return answer;
}
