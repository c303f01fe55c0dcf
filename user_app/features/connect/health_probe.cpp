#include "features/connect/health_probe.h"

#include "services/api_service.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace {

constexpr int kHttpOk = 200;

// QCoro resumes the probe inside the reply's finished() signal: the manager, and with it the
// reply and the connection timer, are deleted from the event loop instead.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

bool isTransportFailure(QNetworkReply::NetworkError code) {
    // Codes below 200 are connection failures; the others come with an HTTP status and a body.
    return (code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied) ||
           code == QNetworkReply::ProtocolFailure;
}

} // namespace

QCoro::Task<HealthAnswer> probeHealth(QString baseUrl, std::chrono::milliseconds connectLimit) {
    const QUrl url(baseUrl + QStringLiteral("/api/health"), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw FormatError(QStringLiteral("Invalid hub address: %1").arg(baseUrl));

    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setProxy(QNetworkProxy::NoProxy);
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    QNetworkReply* reply = manager->get(request);

    // The limit covers looking up the name and opening the connection. The reply says that the
    // request went out (requestSent) only on an open connection; from then on nothing is timed,
    // so a hub that answers slowly is still found.
    bool timedOut = false;
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, limit, &QTimer::stop);
    limit->start(connectLimit);

    co_await reply;
    limit->stop();
    if (timedOut)
        throw NetworkError(QStringLiteral("No connection to %1 within %2 ms.")
                               .arg(url.authority())
                               .arg(connectLimit.count()),
                           QNetworkReply::TimeoutError);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply->error()))
        throw NetworkError(reply->errorString(), reply->error());
    co_return HealthAnswer{.status = status.toInt(), .body = reply->readAll()};
}

QJsonObject healthObject(const QByteArray& body) {
    // Decoded as a success answer: a status of 400 or above means "no hub" here, not a hub error.
    return decodeAnswer(kHttpOk, body, QString());
}

bool reportsInitializedHub(const QJsonObject& health) {
    const QJsonValue initialized = health.value(QStringLiteral("hubInitialized"));
    return initialized.isBool() && initialized.toBool();
}

bool answersAsHub(const HealthAnswer& answer) {
    if (answer.status != kHttpOk)
        return false;
    try {
        return reportsInitializedHub(healthObject(answer.body));
    } catch (const HubError&) {
        return false;
    }
}
