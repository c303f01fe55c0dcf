#include "services/health_probe.h"

#include "services/hub_errors.h"
#include "services/hub_exchange.h"
#include "services/hub_json.h"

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

    // The connection limit covers looking up the name and opening the connection; from then on
    // only the idle limit counts, so a hub that answers slowly is still found.
    HubExchange::Request request{
        .method = "GET",
        .url = url,
        .headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                    HubTransport::kAcceptJson},
        .idleLimit = idleLimit,
        .connectLimit = connectLimit};
    HubExchange::Answer answer = co_await HubExchange::run(std::move(request));
    co_return HealthAnswer{.status = answer.status, .body = std::move(answer.body)};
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
