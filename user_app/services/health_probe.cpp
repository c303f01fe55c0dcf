#include "services/health_probe.h"

#include "services/hub_errors.h"
#include "services/hub_json.h"
#include "services/hub_transport.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QTimer>

namespace {
constexpr int kHttpOk = 200;
} // namespace

QCoro::Task<HealthAnswer> probeHealth(QString baseUrl, std::chrono::milliseconds connectLimit,
                                      std::chrono::milliseconds idleLimit) {
    const QUrl url(baseUrl + QStringLiteral("/api/health"), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw FormatError(QStringLiteral("Invalid hub address: %1").arg(baseUrl));

    // The manager, and with it the reply and the connection timer, are deleted later.
    const HubTransport::ManagerPtr manager = HubTransport::newManager();
    QNetworkReply* reply = manager->get(HubTransport::newRequest(
        url, {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}}));

    HubTransport::guardAnswer(reply, HubTransport::kMaxAnswerBytes, idleLimit);

    // The limit covers looking up the name and opening the connection. The reply says that the
    // request went out (requestSent) only on an open connection; from then on only the idle limit
    // counts, so a hub that answers slowly is still found.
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
    const int status = HubTransport::answerStatus(*reply);
    co_return HealthAnswer{.status = status, .body = reply->readAll()};
}

QJsonObject healthObject(const QByteArray& body) {
    // Decoded as a success answer: a status of 400 or above means "no hub" here, not a hub error.
    return decodeAnswer(kHttpOk, body, QString());
}

bool reportsInitializedHub(const QJsonObject& health) {
    return HubJson::isTrue(health.value(QStringLiteral("hubInitialized")));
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
