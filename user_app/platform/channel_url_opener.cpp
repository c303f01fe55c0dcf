#include "platform/channel_url_opener.h"

#include "ui_engine/ui_engine_app.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <coroutine>
#include <optional>

namespace {

// Suspends until the plug-in's reply arrives. The reply may come while the message is still being
// sent, so the coroutine is resumed from the event loop, never inside the send.
class ReplyAwaiter {
public:
    ReplyAwaiter(const char* channel, QByteArray message)
        : m_channel(channel)
        , m_message(std::move(message)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        return UiEngineAppSendWithReply(
            m_channel, m_message, [this, handle](const QByteArray& reply) {
                m_reply = reply;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [handle] { handle.resume(); },
                    Qt::QueuedConnection);
            });
    }
    std::optional<QByteArray> await_resume() { return std::move(m_reply); }

private:
    const char* m_channel;
    QByteArray m_message;
    std::optional<QByteArray> m_reply;
};

// {"method": method, key: value}: every message names its method and one argument.
QJsonObject message(const QString& method, const QString& key, const QString& value) {
    return {{QStringLiteral("method"), method}, {key, value}};
}

} // namespace

// Each message is built and each answer kept in a variable of its own: GCC 12 loses track of the
// frame when a coroutine that suspends is awaited on a temporary argument in a co_return.
QCoro::Task<bool> ChannelUrlOpener::call(QJsonObject message) {
    const QByteArray request = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const std::optional<QByteArray> reply = co_await ReplyAwaiter(channel, request);
    if (!reply)
        co_return false; // the engine is not running
    co_return QJsonDocument::fromJson(*reply).object().value(QStringLiteral("result")).toBool();
}

QCoro::Task<bool> ChannelUrlOpener::canLaunch(QUrl url) {
    const QJsonObject request = message(QStringLiteral("canLaunch"), QStringLiteral("url"),
                                        url.toString(QUrl::FullyEncoded));
    const bool result = co_await call(request);
    co_return result;
}

QCoro::Task<bool> ChannelUrlOpener::launch(QUrl url) {
    const QJsonObject request =
        message(QStringLiteral("launch"), QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
    const bool result = co_await call(request);
    co_return result;
}

QCoro::Task<bool> ChannelUrlOpener::openFile(QString path) {
    const QJsonObject request = message(QStringLiteral("openFile"), QStringLiteral("path"), path);
    const bool result = co_await call(request);
    co_return result;
}
