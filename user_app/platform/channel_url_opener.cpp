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

QCoro::Task<bool> ChannelUrlOpener::call(QJsonObject message) {
    const std::optional<QByteArray> reply =
        co_await ReplyAwaiter(channel, QJsonDocument(message).toJson(QJsonDocument::Compact));
    if (!reply)
        co_return false; // the engine is not running
    co_return QJsonDocument::fromJson(*reply).object().value(QStringLiteral("result")).toBool();
}

QCoro::Task<bool> ChannelUrlOpener::canLaunch(QUrl url) {
    co_return co_await call(message(QStringLiteral("canLaunch"), QStringLiteral("url"),
                                    url.toString(QUrl::FullyEncoded)));
}

QCoro::Task<bool> ChannelUrlOpener::launch(QUrl url) {
    co_return co_await call(
        message(QStringLiteral("launch"), QStringLiteral("url"), url.toString(QUrl::FullyEncoded)));
}

QCoro::Task<bool> ChannelUrlOpener::openFile(QString path) {
    co_return co_await call(message(QStringLiteral("openFile"), QStringLiteral("path"), path));
}
