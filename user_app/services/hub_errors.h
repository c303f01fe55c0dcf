#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <exception>

// What a hub call can fail with, and how an answer becomes a call's result. Every failure of a
// hub call derives from HubError; what() is the text form that screens show.
class HubError : public std::exception {
public:
    explicit HubError(QString text)
        : m_text(std::move(text))
        , m_utf8(m_text.toUtf8()) {}
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.constData(); }
    [[nodiscard]] const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
    QByteArray m_utf8;
};

// The hub answered with status 400 or above and a JSON object.
class ApiException : public HubError {
public:
    explicit ApiException(const QString& message)
        : HubError(message) {}
    [[nodiscard]] const QString& message() const noexcept { return text(); }
};

// No answer arrived: the connection failed or broke. reason() says how; hubUnreachable() is true
// when the hub could not be reached at all (connection refused, host unreachable, name not found,
// nothing in time).
class NetworkError : public HubError {
public:
    // How an exchange with the hub ended without an answer.
    enum class Reason {
        Refused,          // nothing took the connection at the hub's address
        HostNotFound,     // the hub's name is not known, or no hub was chosen
        Unreachable,      // the system found no way to the hub
        Timeout,          // the connection did not open in time, or the hub fell silent
        Closed,           // the connection ended before the answer did
        Tls,              // the encrypted connection could not be set up
        RedirectRefused,  // the hub sent the request to another server
        TooManyRedirects, // the hub sent the request on more often than is followed
        Protocol,         // the answer is not HTTP, or the address's scheme is not one
        Unknown,          // any other failure that the system reports
    };

    NetworkError(const QString& text, Reason reason)
        : HubError(text)
        , m_reason(reason) {}
    [[nodiscard]] Reason reason() const noexcept { return m_reason; }
    [[nodiscard]] bool hubUnreachable() const noexcept;

private:
    Reason m_reason;
};

// The answer body is not UTF-8, not JSON, or empty; or a URL could not be parsed.
class FormatError : public HubError {
public:
    using HubError::HubError;
};

// The answer is JSON of the wrong shape (not an object, or an `error` that is not text).
class TypeError : public HubError {
public:
    using HubError::HubError;
};

// A local file chosen for an upload could not be opened or read.
class FileError : public HubError {
public:
    using HubError::HubError;
};

// The text a screen shows for a caught failure: its text form with every "Exception: " removed.
[[nodiscard]] QString errorText(const std::exception& error);

// Turns a finished answer into the call's result, as every hub call does: the body must be a UTF-8
// JSON object; status 400 or above raises ApiException with the object's `error` or `fallback`.
[[nodiscard]] QJsonObject decodeAnswer(int status, const QByteArray& body, const QString& fallback);
