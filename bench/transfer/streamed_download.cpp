#include "streamed_download.h"

#include <QCoroNetworkReply>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSaveFile>
#include <memory>

namespace {

constexpr qint64 kReadBufferSize = 1 << 20;

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<qint64> streamedDownload(const ApiService& api, QString path, QString target) {
    // The client's hub request setup: no proxy, same-origin redirects, HTTP/1.1, the bearer
    // token, and a manager deleted from the event loop.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setProxy(QNetworkProxy::NoProxy);
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkRequest request(QUrl(api.baseUrl + path));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (api.token)
        request.setRawHeader("Authorization", "Bearer " + api.token->toUtf8());

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot write %1").arg(target));
    QNetworkReply* reply = manager->get(request);
    // Without a limit the network thread reads the socket as fast as it can and the reply
    // buffers whatever the file has not taken yet.
    reply->setReadBufferSize(kReadBufferSize);
    bool writeFailed = false;
    const QMetaObject::Connection streaming =
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&file, reply, &writeFailed] {
            const QByteArray part = reply->readAll();
            if (file.write(part) != part.size())
                writeFailed = true;
        });
    co_await reply;
    QObject::disconnect(streaming);
    const QByteArray rest = reply->readAll();
    writeFailed = writeFailed || file.write(rest) != rest.size();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        throw NetworkError(reply->errorString(), reply->error());
    if (writeFailed || !file.commit())
        throw FileError(QStringLiteral("Cannot write %1").arg(target));
    co_return QFileInfo(target).size();
}
