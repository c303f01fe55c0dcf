/*
 * Sends notifications over D-Bus without blocking and turns clicks on them into clicked(). The id
 * in the reply to each Notify call goes into m_shown, and ActionInvoked signals from the proxy are
 * checked against that set. Replies and signals both arrive through the event loop, so it must be
 * running.
 */
#include "platform/freedesktop_notifier.h"

#include "core/app_info.h"

#include <QDBusAbstractInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

// The service's interface, with the signal that a click sends: QtDBus relays a bus signal to the
// proxy's signal of the same name and arguments.
class NotificationsProxy final : public QDBusAbstractInterface {
    Q_OBJECT

public:
    explicit NotificationsProxy(const QDBusConnection& bus)
        : QDBusAbstractInterface(QString::fromLatin1(FreedesktopNotifier::kService),
                                 QString::fromLatin1(FreedesktopNotifier::kPath),
                                 FreedesktopNotifier::kInterface, bus, nullptr) {}

signals:
    void ActionInvoked(uint id, const QString& actionKey);
};

namespace {

const QString defaultAction = QStringLiteral("default");

} // namespace

FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : DesktopNotifier(parent)
    , m_service(std::make_unique<NotificationsProxy>(bus)) {
    connect(m_service.get(), &NotificationsProxy::ActionInvoked, this,
            [this](uint id, const QString& actionKey) {
                // The signal also reports other actions and other programs' notifications, so both
                // the key and the id have to match.
                if (actionKey == defaultAction && m_shown.contains(id))
                    emit clicked();
            });
}

// Defined here because the unique_ptr needs the complete NotificationsProxy to delete it.
FreedesktopNotifier::~FreedesktopNotifier() = default;

std::unique_ptr<FreedesktopNotifier> FreedesktopNotifier::onSessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // sessionBus() returns a connection object even when connecting failed, so its state has to be
    // asked.
    if (!bus.isConnected())
        return nullptr;
    return std::make_unique<FreedesktopNotifier>(bus);
}

QString FreedesktopNotifier::escapedBody(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the source escapes each character once: "a<b" becomes "a&lt;b", and the & just
    // inserted is not escaped again.
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void FreedesktopNotifier::notify(const QString& title, const QString& message) {
    // The "default" action is the click on the notification itself; its label shows where a
    // service lists actions.
    const QStringList actions{defaultAction, tr("Open")};
    const QVariantMap hints{{QStringLiteral("desktop-entry"), AppInfo::desktopEntry}};
    constexpr int serviceDefaultTimeout = -1;
    // Order and types must match the service's Notify method; uint(0) means that no earlier
    // notification is replaced.
    const QDBusPendingCall call = m_service->asyncCall(
        QStringLiteral("Notify"), AppInfo::name, uint(0), AppInfo::desktopEntry, title,
        escapedBody(message), actions, hints, serviceDefaultTimeout);
    // As a child of the notifier, the watcher goes with it if the reply is still pending.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                // A failed call brings no id, so nothing is recorded.
                if (reply.isValid())
                    m_shown.insert(reply.value());
                // Deleted later because the watcher is still emitting its signal.
                finished->deleteLater();
            });
}

#include "freedesktop_notifier.moc"
