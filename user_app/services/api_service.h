#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

// Every failure of a hub call derives from HubError; what() is the text form that screens show.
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

// No answer arrived: the connection failed or broke. hubUnreachable() is true when the hub could
// not be reached at all (connection refused, host unreachable, name not found).
class NetworkError : public HubError {
public:
    NetworkError(const QString& text, QNetworkReply::NetworkError code)
        : HubError(text)
        , m_code(code) {}
    [[nodiscard]] QNetworkReply::NetworkError code() const noexcept { return m_code; }
    [[nodiscard]] bool hubUnreachable() const noexcept;

private:
    QNetworkReply::NetworkError m_code;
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

// The client's one channel to the hub. Each call has its own short-lived network access manager,
// so calls share nothing but the reads of baseUrl and token.
class ApiService {
public:
    using Query = QList<QPair<QString, QString>>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Scheme, host and port of the hub, without a trailing slash.
    QString baseUrl = QStringLiteral("http://localhost:8080");
    // The signed-in user's bearer token; absent until sign-in.
    std::optional<QString> token;

    [[nodiscard]] QCoro::Task<QJsonObject> get(QString path, std::optional<Query> query = {});
    [[nodiscard]] QCoro::Task<QJsonObject> post(QString path, std::optional<QJsonObject> body = {});
    [[nodiscard]] QCoro::Task<QJsonObject> deleteRequest(QString path);
    // Sends the files at `filePaths`, in order, as one multipart body of parts named "files".
    [[nodiscard]] QCoro::Task<QJsonObject> uploadFiles(QString path, QStringList filePaths);

    // The common headers of post and delete: Content-Type, then Authorization once signed in.
    [[nodiscard]] Headers headers() const;

    // `key=value` pairs joined by "&", form-encoded: letters, digits and -._~ kept, space as "+".
    [[nodiscard]] static QByteArray encodeQuery(const Query& query);
    // The last component of a local path: cut at the last backslash if there is one, else at the
    // last slash.
    [[nodiscard]] static QString fileName(const QString& path);

private:
    [[nodiscard]] QUrl urlFor(const QString& path, const std::optional<Query>& query = {}) const;
};

// Turns a finished answer into the call's result, as every hub call does: the body must be a UTF-8
// JSON object; status 400 or above raises ApiException with the object's `error` or `fallback`.
[[nodiscard]] QJsonObject decodeAnswer(int status, const QByteArray& body, const QString& fallback);
