#include "services/api_service.h"

#include "core/console.h"
#include "services/hub_upload.h"
#include "services/list_answer_sink.h"
#include "services/multipart_body.h"
#include "services/thread_notice.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QCoroSignal>
#include <QDateTime>
#include <QJsonDocument>
#include <QThread>
#include <exception>
#include <memory>
#include <tuple>

namespace {

const QString requestFailed = QStringLiteral("Request failed");
const QString uploadFailed = QStringLiteral("Upload failed");
const QByteArray jsonContentType = QByteArrayLiteral("application/json");
// Answers from this size on (a listing of many files) are decoded on a thread of their own: a
// listing of 100,000 files takes a quarter of a second, which the window would not paint in.
constexpr qsizetype decodeInBackgroundFrom = 1 << 20;

// How an answer is read: decodeAnswer, or decodeListAnswer with its list's key and taker.
using Decoder = std::function<QJsonObject(int status, const QByteArray& body,
                                          const QString& fallback, const AnswerSource& source)>;

// `decoder` (decodeAnswer when none), on a thread of its own for a large body.
QCoro::Task<QJsonObject> decode(int status, QByteArray body, QString fallback, AnswerSource source,
                                Decoder decoder = {}) {
    if (!decoder)
        decoder = decodeAnswer;
    if (body.size() < decodeInBackgroundFrom)
        co_return decoder(status, body, fallback, source);
    QJsonObject answer;
    std::exception_ptr failure;
    ThreadNotice notice; // outlives the thread, which the worker's deleter joins
    // Should this call be dropped while it waits, the thread still ends before what it uses.
    const auto joined = [](QThread* thread) {
        thread->wait();
        delete thread;
    };
    const std::unique_ptr<QThread, decltype(joined)> worker(
        QThread::create([&] {
            try {
                answer = decoder(status, body, fallback, source);
            } catch (...) {
                failure = std::current_exception();
            }
        }),
        joined);
    QObject::connect(worker.get(), &QThread::finished, &notice, &ThreadNotice::done);
    worker->start();
    co_await qCoro(&notice, &ThreadNotice::done);
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

// An answer as it arrived, with what decodeAnswer needs to word a failure.
struct Arrived {
    HubExchange::Answer answer;
    AnswerSource source;
};

// Runs `request` on the window's thread over the hub's kept connections; throws as
// HubExchange::answer() does.
QCoro::Task<Arrived> arrive(HubExchange::Request request,
                            std::shared_ptr<HubConnections> connections) {
    AnswerSource source{.host = request.url.host()};
    HubExchange::Answer answer =
        co_await HubExchange::run(std::move(request), std::move(connections));
    source.reason = answer.reason;
    co_return Arrived{std::move(answer), std::move(source)};
}

// Throws as `decoder` (decodeAnswer when none) does for what the answer says.
QCoro::Task<QJsonObject> decoded(Arrived arrived, Decoder decoder = {}) {
    co_return co_await decode(arrived.answer.status, std::move(arrived.answer.body), requestFailed,
                              std::move(arrived.source), std::move(decoder));
}

// `request`'s answer, decoded.
QCoro::Task<QJsonObject> exchange(HubExchange::Request request,
                                  std::shared_ptr<HubConnections> connections,
                                  Decoder decoder = {}) {
    Arrived arrived = co_await arrive(std::move(request), std::move(connections));
    co_return co_await decoded(std::move(arrived), std::move(decoder));
}

// Scheme, host and port, with the scheme's own port for an address that names none.
auto originOf(const QUrl& url) {
    const bool secure = url.scheme() == QLatin1String("https");
    return std::tuple(url.scheme(), url.host(), url.port(secure ? 443 : 80));
}

} // namespace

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

void ApiService::setHub(const QUrl& hub) {
    const QString scheme = hub.scheme();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool bare = (hub.path().isEmpty() || hub.path() == QLatin1String("/")) &&
                      !hub.hasQuery() && !hub.hasFragment() && hub.userInfo().isEmpty();
    if (!hub.isValid() || !web || hub.host().isEmpty() || !bare)
        throw FormatError(QStringLiteral("Invalid hub address: %1")
                              .arg(hub.isValid() ? hub.toDisplayString() : hub.errorString()));
    QUrl kept;
    kept.setScheme(scheme);
    kept.setHost(hub.host());
    kept.setPort(hub.port());
    if (originOf(kept) != originOf(m_hub))
        m_connections.reset(); // calls still running keep theirs until they end
    m_hub = kept;
}

QUrl ApiService::urlFor(const QString& path, const std::optional<Query>& query) const {
    if (m_hub.isEmpty())
        throw NetworkError(QStringLiteral("No hub has been chosen, so nothing was sent."),
                           NetworkError::Reason::HostNotFound);
    QUrl url(m_hub.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    if (!url.isValid())
        throw FormatError(QStringLiteral("Invalid hub address: %1").arg(url.errorString()));
    if (query)
        url.setQuery(QString::fromLatin1(encodeQuery(*query)), QUrl::StrictMode);
    return url;
}

ApiService::Headers ApiService::headers() const {
    return Headers{{QByteArrayLiteral("Content-Type"), jsonContentType},
                   HubTransport::kAcceptJson} +
           authorization();
}

ApiService::Headers ApiService::authorization() const {
    if (!m_token)
        return {};
    return {{QByteArrayLiteral("Authorization"), "Bearer " + m_token->toUtf8()}};
}

std::shared_ptr<HubConnections> ApiService::connections() {
    if (!m_connections)
        m_connections.reset(new HubConnections, HubTransport::DeleteLater{});
    return m_connections;
}

HubExchange::Request ApiService::callRequest(QByteArray method, const QString& path,
                                             const std::optional<Query>& query) const {
    return {.method = std::move(method),
            .url = urlFor(path, query),
            .headers = headers(),
            .idleLimit = m_idleLimit};
}

HubExchange::Request ApiService::getRequest(const QString& path,
                                            const std::optional<Query>& query) const {
    HubExchange::Request call = callRequest("GET", path, query);
    consoleLine(QStringLiteral("[API] GET ") + call.url.toString(QUrl::FullyEncoded));
    return call;
}

QCoro::Task<QJsonObject> ApiService::get(QString path, std::optional<Query> query) {
    HubExchange::Request call = getRequest(path, query);
    co_return co_await exchange(std::move(call), connections());
}

QCoro::Task<std::optional<QJsonObject>>
ApiService::getUnlessOvertaken(QString path, Query query, std::function<bool()> stillWanted) {
    HubExchange::Request call = getRequest(path, query);
    Arrived arrived = co_await arrive(std::move(call), connections());
    if (!stillWanted())
        co_return std::nullopt;
    co_return co_await decoded(std::move(arrived));
}

QCoro::Task<QJsonObject> ApiService::getList(QString path, QString key,
                                             std::shared_ptr<ListReader> reader) {
    HubExchange::Request call = getRequest(path);
    const auto sink = std::make_unique<ListAnswerSink>(key, reader, m_listLimits);
    call.sink = sink.get();
    std::optional<Arrived> arrived;
    try {
        arrived = co_await arrive(std::move(call), connections());
    } catch (const FileError&) {
        // The sink refused the body as it came.
        if (sink->refusal())
            throw *sink->refusal();
        throw;
    }
    if (sink->close()) {
        arrived->answer.body = sink->takeWhole();
        // Named, not a temporary of the awaited call: the compiler destroys such temporaries of
        // a coroutine's call twice.
        Decoder decoder = [key, reader](int status, const QByteArray& body, const QString& fallback,
                                        const AnswerSource& source) {
            return decodeListAnswer(status, body, fallback, source, key, *reader);
        };
        co_return co_await decoded(std::move(*arrived), std::move(decoder));
    }
    co_await sink->settle();
    arrived->answer.body = sink->takeRest();
    QJsonObject answer = co_await decoded(std::move(*arrived));
    sink->end(answer);
    co_return answer;
}

QCoro::Task<QJsonObject> ApiService::post(QString path, std::optional<QJsonObject> body) {
    HubExchange::Request call = callRequest("POST", path);
    consoleLine(QStringLiteral("[API] POST ") + call.url.toString(QUrl::FullyEncoded));
    auto bytes = std::make_unique<QBuffer>();
    bytes->setData(body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray());
    bytes->open(QIODevice::ReadOnly);
    call.body = std::move(bytes);
    co_return co_await exchange(std::move(call), connections());
}

QCoro::Task<QJsonObject> ApiService::deleteRequest(QString path) {
    co_return co_await exchange(callRequest("DELETE", path), connections());
}

QCoro::Task<QJsonObject> ApiService::uploadFiles(QString path, QStringList filePaths,
                                                 UploadOptions options) {
    const QUrl url = urlFor(path);
    // By design the boundary comes from the clock; it is not checked against the files.
    const QByteArray boundary =
        "boundary" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    // Every file is opened before anything is sent; one that cannot be opened fails the call here.
    std::unique_ptr<MultipartBody> body = MultipartBody::open(filePaths, boundary, options.fields);

    Headers uploadHeaders = authorization();
    uploadHeaders.append(
        {QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary});
    uploadHeaders.append(HubTransport::kAcceptJson);

    // Files are read while they are sent, never held whole in memory, on a connection of the
    // upload's own: it is held for as long as the files take. No idle limit on what arrives: the
    // body takes as long as the files are large. A broken connection ends the call, and so do
    // bytes that stop moving either way for the stall limit.
    HubUpload::Answer answer = co_await HubUpload::post(
        url, uploadHeaders, std::move(body), std::move(options.onProgress), m_stallLimit);
    // Built before the co_await: GCC 12 mishandles a braced temporary passed in one.
    AnswerSource source{.host = url.host(), .reason = answer.reason};
    co_return co_await decode(answer.status, std::move(answer.body), uploadFailed,
                              std::move(source));
}
