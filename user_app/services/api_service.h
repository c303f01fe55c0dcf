#pragma once

#include "services/hub_errors.h"
#include "services/hub_exchange.h"
#include "services/hub_transport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The client's one channel to the hub. Calls run on the window's thread and share the hub's
// kept-alive connections (HubConnections, made at the first call); each call has its own
// exchange, deleted later, and a failure of one touches no other. Copies share the connections.
// Uploads go out on a connection and a thread of their own.
class ApiService {
public:
    using Query = QList<QPair<QString, QString>>;
    using Headers = HubTransport::Headers;

    // What an upload sends besides its files, and who hears how far it got.
    struct UploadOptions {
        // Text fields (name, value), sent in order before the files.
        QList<QPair<QString, QString>> fields;
        // Called while the body goes out: the bytes sent so far and the body's whole size.
        std::function<void(qint64 sent, qint64 total)> onProgress;
    };

    // Scheme, host and port of the hub, without a trailing slash.
    QString baseUrl = QStringLiteral("http://localhost:8080");
    // The signed-in user's bearer token; absent until sign-in.
    std::optional<QString> token;
    // How long get, post and delete wait without receiving a byte before they fail as a network
    // error; uploads have no such limit.
    std::chrono::milliseconds idleLimit = HubTransport::kIdleLimit;

    [[nodiscard]] QCoro::Task<QJsonObject> get(QString path, std::optional<Query> query = {});
    [[nodiscard]] QCoro::Task<QJsonObject> post(QString path, std::optional<QJsonObject> body = {});
    [[nodiscard]] QCoro::Task<QJsonObject> deleteRequest(QString path);
    // Sends the files at `filePaths`, in order, as one multipart body of parts named "files".
    [[nodiscard]] QCoro::Task<QJsonObject> uploadFiles(QString path, QStringList filePaths,
                                                       UploadOptions options = {});

    // The common headers of the calls: Content-Type, then Authorization once signed in.
    [[nodiscard]] Headers headers() const;
    // The Authorization header once signed in, else none: what uploads and downloads send.
    [[nodiscard]] Headers authorization() const;
    // The hub's address for `path` (and `query`), also for exchanges that read the answer
    // themselves, such as downloads; throws FormatError for an address that is not one.
    [[nodiscard]] QUrl urlFor(const QString& path, const std::optional<Query>& query = {}) const;

    // `key=value` pairs joined by "&", form-encoded: letters, digits and -._~ kept, space as "+".
    [[nodiscard]] static QByteArray encodeQuery(const Query& query);

private:
    // A call's request with the common headers and the idle limit.
    [[nodiscard]] HubExchange::Request callRequest(QByteArray method, const QString& path,
                                                   const std::optional<Query>& query = {}) const;
    // Every call keeps the connections until it ends, so that a call outlives this object.
    [[nodiscard]] std::shared_ptr<HubConnections> connections();

    std::shared_ptr<HubConnections> m_connections;
};
