#include "services/api_service.h"

#include "core/console.h"
#include "services/multipart_body.h"

#include <QByteArrayView>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QThread>
#include <exception>
#include <memory>

namespace {

const QString requestFailed = QStringLiteral("Request failed");
const QString uploadFailed = QStringLiteral("Upload failed");
const QByteArray jsonContentType = QByteArrayLiteral("application/json");
constexpr int maxRedirects = 5;
// Answers from this size on (a listing of many files) are decoded on a thread of their own: a
// listing of 100,000 files takes a quarter of a second, which the window would not paint in.
constexpr qsizetype decodeInBackgroundFrom = 1 << 20;

// QCoro resumes the awaiting coroutine inside the reply's finished() signal, so the manager (and
// with it the reply) must outlive that stack frame: it is deleted from the event loop instead.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ManagerPtr = std::unique_ptr<QNetworkAccessManager, DeleteLater>;

ManagerPtr newManager() {
    ManagerPtr manager(new QNetworkAccessManager);
    // The bearer token goes to the hub and nowhere else: no proxy, and redirects only to the
    // same scheme, host and port.
    manager->setProxy(QNetworkProxy::NoProxy);
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    return manager;
}

QNetworkRequest newRequest(const QUrl& url, const ApiService::Headers& headers) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setMaximumRedirectsAllowed(maxRedirects);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

bool isTransportFailure(QNetworkReply::NetworkError code) {
    // Codes below 200 are connection and proxy failures; the others report an HTTP status, whose
    // answer body is still ours to decode.
    return (code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied) ||
           code == QNetworkReply::ProtocolFailure;
}

// decodeAnswer, on a thread of its own for a large body.
QCoro::Task<QJsonObject> decode(int status, QByteArray body, QString fallback) {
    if (body.size() < decodeInBackgroundFrom)
        co_return decodeAnswer(status, body, fallback);
    QJsonObject answer;
    std::exception_ptr failure;
    // Should this call be dropped while it waits, the thread still ends before what it uses.
    const auto joined = [](QThread* thread) {
        thread->wait();
        delete thread;
    };
    const std::unique_ptr<QThread, decltype(joined)> worker(
        QThread::create([&] {
            try {
                answer = decodeAnswer(status, body, fallback);
            } catch (...) {
                failure = std::current_exception();
            }
        }),
        joined);
    worker->start();
    co_await qCoro(worker.get(), &QThread::finished);
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

// Waits for `reply` and decodes its answer; a transport failure raises NetworkError.
QCoro::Task<QJsonObject> finish(QNetworkReply* reply, QString fallback) {
    co_await reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError code = reply->error();
    if (code == QNetworkReply::InsecureRedirectError)
        throw NetworkError(QStringLiteral("The hub redirected the request to another server, which "
                                          "was not followed."),
                           code);
    if (!status.isValid() || isTransportFailure(code))
        throw NetworkError(reply->errorString(), code);
    co_return co_await decode(status.toInt(), reply->readAll(), std::move(fallback));
}

QByteArray bearer(const QString& token) {
    return "Bearer " + token.toUtf8();
}

} // namespace

bool NetworkError::hubUnreachable() const noexcept {
    switch (m_code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: // how an unreachable host or network is reported
        return true;
    default:
        return false;
    }
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what()).remove(QStringLiteral("Exception: "));
}

QJsonObject decodeAnswer(int status, const QByteArray& body, const QString& fallback) {
    // Checked in place: decoding a listing of many files into a string only to check it took
    // as long again as copying it.
    if (!QByteArrayView(body).isValidUtf8())
        throw FormatError(QStringLiteral("The hub's answer is not valid UTF-8."));

    // Parsed inside a list so that any JSON value, not only an object or a list, is recognised.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("The hub's answer is not valid JSON (%1).")
                              .arg(parseError.errorString()));
    const QJsonArray values = document.array();
    if (values.isEmpty())
        throw FormatError(QStringLiteral("The hub's answer is empty."));
    if (values.size() > 1)
        throw FormatError(
            QStringLiteral("The hub's answer is not valid JSON (garbage at the end)."));
    if (!values.first().isObject())
        throw TypeError(QStringLiteral("The hub's answer is not a JSON object."));

    QJsonObject answer = values.first().toObject();
    if (status < 400)
        return answer;
    const QJsonValue error = answer.value(QStringLiteral("error"));
    if (error.isUndefined() || error.isNull())
        throw ApiException(fallback);
    if (!error.isString())
        throw TypeError(
            QStringLiteral("The hub's error answer carries an error that is not text."));
    throw ApiException(error.toString());
}

QByteArray ApiService::encodeQuery(const Query& query) {
    static const QByteArray kept = QByteArrayLiteral("-._~");
    const auto encode = [](const QString& text) {
        QByteArray out;
        for (const char c : text.toUtf8()) {
            const auto byte = static_cast<unsigned char>(c);
            const bool alnum = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                               (byte >= '0' && byte <= '9');
            if (alnum || kept.contains(c))
                out += c;
            else if (c == ' ')
                out += '+';
            else
                out += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        }
        return out;
    };
    QByteArrayList pairs;
    for (const auto& [key, value] : query)
        pairs.append(encode(key) + '=' + encode(value));
    return pairs.join('&');
}

QString ApiService::fileName(const QString& path) {
    const qsizetype backslash = path.lastIndexOf(QLatin1Char('\\'));
    if (backslash >= 0)
        return path.mid(backslash + 1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QUrl ApiService::urlFor(const QString& path, const std::optional<Query>& query) const {
    QUrl url(baseUrl + path, QUrl::StrictMode);
    if (!url.isValid())
        throw FormatError(QStringLiteral("Invalid hub address: %1").arg(url.errorString()));
    if (query)
        url.setQuery(QString::fromLatin1(encodeQuery(*query)), QUrl::StrictMode);
    return url;
}

ApiService::Headers ApiService::headers() const {
    Headers result{{QByteArrayLiteral("Content-Type"), jsonContentType}};
    if (token)
        result.append({QByteArrayLiteral("Authorization"), bearer(*token)});
    return result;
}

QCoro::Task<QJsonObject> ApiService::get(QString path, std::optional<Query> query) {
    const QUrl url = urlFor(path, query);
    consoleLine(QStringLiteral("[API] GET ") + url.toString(QUrl::FullyEncoded));
    ManagerPtr manager = newManager();
    QNetworkReply* reply = manager->get(newRequest(url, headers()));
    co_return co_await finish(reply, requestFailed);
}

QCoro::Task<QJsonObject> ApiService::post(QString path, std::optional<QJsonObject> body) {
    const QUrl url = urlFor(path);
    consoleLine(QStringLiteral("[API] POST ") + url.toString(QUrl::FullyEncoded));
    const QByteArray bytes =
        body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    ManagerPtr manager = newManager();
    QNetworkReply* reply = manager->post(newRequest(url, headers()), bytes);
    co_return co_await finish(reply, requestFailed);
}

QCoro::Task<QJsonObject> ApiService::deleteRequest(QString path) {
    const QUrl url = urlFor(path);
    ManagerPtr manager = newManager();
    QNetworkReply* reply = manager->deleteResource(newRequest(url, headers()));
    co_return co_await finish(reply, requestFailed);
}

QCoro::Task<QJsonObject> ApiService::uploadFiles(QString path, QStringList filePaths) {
    const QUrl url = urlFor(path);
    const QByteArray boundary =
        "boundary" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    // Every file is opened before anything is sent; one that cannot be opened fails the call here.
    std::unique_ptr<MultipartBody> body = MultipartBody::open(filePaths, boundary);

    Headers uploadHeaders;
    if (token)
        uploadHeaders.append({QByteArrayLiteral("Authorization"), bearer(*token)});
    uploadHeaders.append(
        {QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary});
    QNetworkRequest request = newRequest(url, uploadHeaders);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    // Files are read while they are sent, never held whole in memory.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    ManagerPtr manager = newManager();
    QNetworkReply* reply = manager->post(request, body.get());
    body.release()->setParent(reply); // the reply reads the body until it is deleted itself
    co_return co_await finish(reply, uploadFailed);
}
