#pragma once

#include "services/hub_errors.h"
#include "services/hub_exchange.h"
#include "services/hub_transport.h"
#include "services/list_answer_sink.h"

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
// Uploads go out on a connection and a thread of their own. There is no hub until setHub: before,
// every call fails at once and sends nothing, with a NetworkError that counts as an unreachable
// hub.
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

    // Aims every later call at the hub at `hub`: http or https, a host, perhaps a port, and no
    // path, query or fragment beyond a bare "/". Only the scheme, host and port are kept; the
    // kept connections go when they change. Throws FormatError for an address that is not a
    // hub's, and the hub stays as it was.
    void setHub(const QUrl& hub);
    // The hub's scheme, host and port; empty until setHub.
    [[nodiscard]] const QUrl& hub() const { return m_hub; }
    // The signed-in user's bearer token; absent until sign-in.
    void setToken(std::optional<QString> token) { m_token = std::move(token); }
    [[nodiscard]] const std::optional<QString>& token() const { return m_token; }
    // How long get, post and delete wait without receiving a byte before they fail as a network
    // error; uploads have no such limit.
    void setIdleLimit(std::chrono::milliseconds limit) { m_idleLimit = limit; }
    [[nodiscard]] std::chrono::milliseconds idleLimit() const { return m_idleLimit; }
    // How long an upload, or a download of a result, may move no byte, sent or received, before
    // it fails as a network error.
    void setStallLimit(std::chrono::milliseconds limit) { m_stallLimit = limit; }
    [[nodiscard]] std::chrono::milliseconds stallLimit() const { return m_stallLimit; }
    // The bounds of what getList takes in.
    void setListLimits(const ListLimits& limits) { m_listLimits = limits; }
    [[nodiscard]] const ListLimits& listLimits() const { return m_listLimits; }

    // get and post write the console line "[API] GET <address>" or "[API] POST <address>" once
    // the request is made, before it is sent, so a call that fails later has written it too; a
    // call that fails before (no hub, an address that is not one) writes none, and so do
    // deleteRequest and uploadFiles.
    [[nodiscard]] QCoro::Task<QJsonObject> get(QString path, std::optional<Query> query = {});
    // As get, for an answer that a newer call may overtake while it comes: once the answer has
    // arrived, `stillWanted` says whether anyone still reads it. One that nobody wants is dropped
    // as it came, never decoded: the call gives nothing, and no failure.
    [[nodiscard]] QCoro::Task<std::optional<QJsonObject>>
    getUnlessOvertaken(QString path, Query query, std::function<bool()> stillWanted);
    // get for an answer whose `key` may hold a long list (a listing of files): its entries go to
    // `reader` a slice at a time, parsed off the window's thread while the body still arrives,
    // and the answer returned holds an empty list there (decodeListAnswer, ListAnswerSink). The
    // list has no bound of an answer read whole but those of listLimits(); past one the call
    // fails with a FormatError as the body arrives.
    [[nodiscard]] QCoro::Task<QJsonObject> getList(QString path, QString key,
                                                   std::shared_ptr<ListReader> reader);
    [[nodiscard]] QCoro::Task<QJsonObject> post(QString path, std::optional<QJsonObject> body = {});
    [[nodiscard]] QCoro::Task<QJsonObject> deleteRequest(QString path);
    // Sends the files at `filePaths`, in order, as one multipart body of parts named "files".
    [[nodiscard]] QCoro::Task<QJsonObject> uploadFiles(QString path, QStringList filePaths,
                                                       UploadOptions options = {});

    // The common headers of the calls: Content-Type and Accept, then Authorization once signed
    // in.
    [[nodiscard]] Headers headers() const;
    // The Authorization header once signed in, else none: what uploads and downloads send.
    [[nodiscard]] Headers authorization() const;
    // The hub's address for `path` (and `query`), also for exchanges that read the answer
    // themselves, such as downloads; throws NetworkError before a hub is set, FormatError for an
    // address that is not one.
    [[nodiscard]] QUrl urlFor(const QString& path, const std::optional<Query>& query = {}) const;

    // `key=value` pairs joined by "&", form-encoded: letters, digits and -._~ kept, space as "+".
    [[nodiscard]] static QByteArray encodeQuery(const Query& query);

private:
    // A GET's request, once its console line is written.
    [[nodiscard]] HubExchange::Request getRequest(const QString& path,
                                                  const std::optional<Query>& query = {}) const;
    // A call's request with the common headers and the idle limit.
    [[nodiscard]] HubExchange::Request callRequest(QByteArray method, const QString& path,
                                                   const std::optional<Query>& query = {}) const;
    // Every call keeps the connections until it ends, so that a call outlives this object.
    [[nodiscard]] std::shared_ptr<HubConnections> connections();

    QUrl m_hub;
    std::optional<QString> m_token;
    std::chrono::milliseconds m_idleLimit = HubTransport::kIdleLimit;
    std::chrono::milliseconds m_stallLimit = HubTransport::kStallLimit;
    ListLimits m_listLimits;
    std::shared_ptr<HubConnections> m_connections;
};
