#include "services/hub_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

bool NetworkError::hubUnreachable() const noexcept {
    switch (m_reason) {
    case Reason::Refused:
    case Reason::HostNotFound:
    case Reason::Unreachable:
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

QJsonObject decodeAnswer(int status, const QByteArray& body, const QString& fallback) {
    // Checked in place: decoding a listing of many files into a string only to check it took
    // as long again as copying it.
    if (!QByteArrayView(body).isValidUtf8())
        throw FormatError(QStringLiteral("The hub's answer is not valid UTF-8."));

    // Parsed inside a list so that any JSON value, not only an object or a list, is recognised.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("The hub's answer is not valid JSON (%1).")
                              .arg(parseError.errorString()));
    const QJsonArray values = document.array();
    if (values.isEmpty())
        throw FormatError(QStringLiteral("The hub's answer is empty."));
    if (values.size() > 1)
        throw FormatError(
            QStringLiteral("The hub's answer is not valid JSON (garbage at the end)."));
    if (!values.first().isObject())
        throw TypeError(QStringLiteral("The hub's answer is not a JSON object."));

    QJsonObject answer = values.first().toObject();
    if (status < 400)
        return answer;
    const QJsonValue error = answer.value(QStringLiteral("error"));
    if (error.isUndefined() || error.isNull())
        throw ApiException(fallback);
    if (!error.isString())
        throw TypeError(
            QStringLiteral("The hub's error answer carries an error that is not text."));
    throw ApiException(error.toString());
}
