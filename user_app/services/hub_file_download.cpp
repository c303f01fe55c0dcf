#include "services/hub_file_download.h"

#include "services/result_download.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kHttpOk = 200;
constexpr int kHttpNotFound = 404;
constexpr int kHttpMethodNotAllowed = 405;

// A 404 of the hub itself says why in JSON; one of a hub that does not know the route does not.
bool isHubsOwnRefusal(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() && document.object().value(QStringLiteral("error")).isString();
}

} // namespace

QString HubFileDownload::noDownloads() {
    return QStringLiteral("This hub does not offer file downloads");
}

QCoro::Task<QString> HubFileDownload::toFile(ApiService& api, qint64 fileId, QString target,
                                             Progress progress,
                                             QPointer<Cancellation> cancellation) {
    const QUrl url = api.urlFor(QStringLiteral("/api/files/%1/download").arg(fileId));
    const QFileInfo where(target);
    PartFile part(where.path() + QLatin1Char('/') + ResultDownload::partName(where.fileName()),
                  std::move(progress), true);
    const HubExchange::Answer answer = co_await part.receive(api, url, std::move(cancellation));
    if (answer.status == kHttpOk) {
        part.commit(target);
        co_return target;
    }
    if (answer.status == kHttpMethodNotAllowed ||
        (answer.status == kHttpNotFound && !isHubsOwnRefusal(part.refusal())))
        throw DownloadError(noDownloads());
    // Throws for every status from 400 on; anything else below is no file either.
    (void)decodeAnswer(answer.status, part.refusal(), QStringLiteral("Download failed"),
                       {.host = url.host(), .reason = answer.reason});
    throw DownloadError(QStringLiteral("Download failed (%1)").arg(answer.status));
}
