#include "services/hub_transport.h"

#include "services/hub_errors.h"

#include <QNetworkProxy>
#include <QVariant>

namespace HubTransport {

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

bool isTransportFailure(QNetworkReply::NetworkError code) {
    // Codes below 200 are connection and proxy failures; the others report an HTTP status.
    return (code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied) ||
           code == QNetworkReply::ProtocolFailure;
}

int answerStatus(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError code = reply.error();
    if (code == QNetworkReply::InsecureRedirectError)
        throw NetworkError(QStringLiteral("The hub redirected the request to another server, which "
                                          "was not followed."),
                           code);
    if (!status.isValid() || isTransportFailure(code))
        throw NetworkError(reply.errorString(), code);
    return status.toInt();
}

} // namespace HubTransport
