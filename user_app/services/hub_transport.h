#pragma once

#include "services/hub_errors.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <memory>

// The one place that makes hub requests safe, for every exchange with the hub through Qt's
// network access (calls, the health probe, downloads; uploads keep the same rules in HubUpload):
// the bearer token goes to the hub and nowhere else, and nothing that QCoro resumes from is
// deleted under it.
namespace HubTransport {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Redirects a request follows at most (each to the same scheme, host and port).
inline constexpr int kMaxRedirects = 5;

// The most that an answer read whole may weigh: a larger one is refused as it arrives.
inline constexpr qint64 kMaxAnswerBytes = qint64(64) << 20;
// How long a request may go without receiving a byte before it ends as a network error.
inline constexpr std::chrono::milliseconds kIdleLimit = std::chrono::seconds(30);
// The text of an answer refused for its size.
inline constexpr char kInvalidResponse[] = "Invalid response from server";

// Deletes from the event loop: QCoro resumes the awaiting coroutine inside the reply's finished()
// signal, so the manager (and with it the reply) must outlive that stack frame.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// A network access manager for one exchange, deleted later when it goes out of scope.
using ManagerPtr = std::unique_ptr<QNetworkAccessManager, DeleteLater>;

// A manager with no proxy that follows redirects only to the same scheme, host and port.
[[nodiscard]] ManagerPtr newManager();

// A request for `url` with HTTP/2 off, the redirect cap, and `headers` in their order.
[[nodiscard]] QNetworkRequest newRequest(const QUrl& url, const Headers& headers = {});

// Whether `code` means that no HTTP answer came (connection, proxy or redirect failures); other
// codes report an HTTP status whose answer body is still the caller's to read.
[[nodiscard]] bool isTransportFailure(QNetworkReply::NetworkError code);

// Watches a reply whose answer is read whole: it is aborted once its Content-Length or the bytes
// received pass `maxBytes`, or once `idleLimit` passes without a byte (zero: no such limit).
// answerStatus then reports why.
void guardAnswer(QNetworkReply* reply, qint64 maxBytes = kMaxAnswerBytes,
                 std::chrono::milliseconds idleLimit = kIdleLimit);

// The failure of a request that received nothing for `idleLimit`.
[[nodiscard]] NetworkError idleFailure(std::chrono::milliseconds idleLimit);

// The failure of a request whose hub redirected it to another scheme, host or port.
[[nodiscard]] NetworkError redirectRefused();

// The HTTP status of a finished reply; throws NetworkError when no answer came at all (or none
// within the idle limit), FormatError when the answer was refused for its size.
[[nodiscard]] int answerStatus(const QNetworkReply& reply);

} // namespace HubTransport
