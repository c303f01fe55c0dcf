/*
 * Sets up Qt network requests to the hub and turns a finished reply into a status or an exception.
 * A manager from newManager sends a request from newRequest, guardAnswer watches the reply, and
 * answerStatus is called once it has finished. The last two share dynamic properties on the reply:
 * the reason for an abort is noted there and read before Qt's own error, which would only say that
 * the operation was canceled.
 */
#include "services/hub_transport.h"

#include "services/hub_errors.h"

#include <QNetworkProxy>
#include <QTimer>
#include <QVariant>

namespace HubTransport {

namespace {

// Why guardAnswer ended a reply, kept on the reply itself.
constexpr char kVerdict[] = "hubTransportVerdict";
constexpr char kIdleMs[] = "hubTransportIdleMs";
enum class Verdict { None, TooLarge, Idle };

void endReply(QNetworkReply* reply, Verdict verdict) {
    // The first verdict stands: several signals past a limit queue a single abort, and a finished
    // reply keeps its own result.
    if (reply->isFinished() || reply->property(kVerdict).isValid())
        return;
    reply->setProperty(kVerdict, int(verdict));
    // Queued: aborting finishes the reply at once, which would resume the awaiting coroutine
    // inside the reply's own signal. A reply whose connection failed meanwhile is finishing.
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            // The event loop ran since the verdict, so the state is tested again. The verdict
            // stays even when the abort is skipped, and answerStatus still throws for it.
            if (!reply->isFinished() && !isTransportFailure(reply->error()))
                reply->abort();
        },
        Qt::QueuedConnection);
}

Verdict verdictOf(const QNetworkReply& reply) {
    const QVariant verdict = reply.property(kVerdict);
    return verdict.isValid() ? Verdict(verdict.toInt()) : Verdict::None;
}

} // namespace

ManagerPtr newManager() {
    ManagerPtr manager(new QNetworkAccessManager);
    manager->setProxy(QNetworkProxy::NoProxy);
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    return manager;
}

QNetworkRequest newRequest(const QUrl& url, const Headers& headers) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

// TimeoutError (4) counts, ContentNotFoundError (203) does not. ProtocolFailure (399) is numbered
// among the HTTP codes and has to be named on its own.
bool isTransportFailure(QNetworkReply::NetworkError code) {
    // Codes below 200 are connection and proxy failures; the others report an HTTP status.
    return (code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied) ||
           code == QNetworkReply::ProtocolFailure;
}

void guardAnswer(QNetworkReply* reply, qint64 maxBytes, std::chrono::milliseconds idleLimit) {
    const auto tooLarge = [reply, maxBytes](qint64 bytes) {
        if (bytes > maxBytes)
            endReply(reply, Verdict::TooLarge);
    };
    // A declared length refuses an oversized answer before its body arrives; without that header,
    // the two counts below decide.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            tooLarge(length.toLongLong());
    });
    // What is buffered counts too: a compressed answer grows as it is unpacked.
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, tooLarge] { tooLarge(reply->bytesAvailable()); });
    // This total keeps growing when a reader empties the buffer, which bytesAvailable() does not.
    // Exactly `maxBytes` still passes.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [tooLarge](qint64 received, qint64) { tooLarge(received); });
    if (idleLimit <= std::chrono::milliseconds::zero())
        return;
    // Kept for answerStatus, which names the limit in its error.
    reply->setProperty(kIdleMs, qint64(idleLimit.count()));
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(idleLimit);
    QObject::connect(idle, &QTimer::timeout, reply, [reply] { endReply(reply, Verdict::Idle); });
    const auto restart = [idle] {
        idle->start();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, restart);
    QObject::connect(reply, &QNetworkReply::readyRead, idle, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, restart);
    QObject::connect(reply, &QNetworkReply::finished, idle, &QTimer::stop);
    // The first span starts here, so a hub that never sends a byte is caught too. Upload progress
    // does not restart it.
    idle->start();
}

NetworkError idleFailure(std::chrono::milliseconds idleLimit) {
    // Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 1 ms reads as 1 s, not 0.
    const qint64 seconds = (idleLimit.count() + 999) / 1000;
    return NetworkError(
        QStringLiteral("The hub stopped answering: nothing arrived for %1 s.").arg(seconds),
        QNetworkReply::TimeoutError);
}

NetworkError redirectRefused() {
    return NetworkError(
        QStringLiteral("The hub redirected the request to another server, which was not followed."),
        QNetworkReply::InsecureRedirectError);
}

int answerStatus(const QNetworkReply& reply) {
    switch (verdictOf(reply)) {
    case Verdict::TooLarge:
        throw FormatError(QString::fromLatin1(kInvalidResponse));
    case Verdict::Idle:
        throw idleFailure(std::chrono::milliseconds(reply.property(kIdleMs).toLongLong()));
    case Verdict::None:
        break;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError code = reply.error();
    // Tested before the general case, because this code also lies in the range of
    // isTransportFailure.
    if (code == QNetworkReply::InsecureRedirectError)
        throw redirectRefused();
    // Both tests are needed: a connection may break after the status line came. A 404 passes and
    // is returned as a status.
    if (!status.isValid() || isTransportFailure(code))
        throw NetworkError(reply.errorString(), code);
    return status.toInt();
}

} // namespace HubTransport
