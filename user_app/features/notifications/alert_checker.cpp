/*
 * Polls the hub for notifications and turns each answer into an unread count and a list of new
 * arrivals. Each check sets the alarm for the next when it ends, so the loop keeps itself going
 * after the first start. take() feeds lists loaded elsewhere through the same record(), so both
 * ways share one set of seen ids.
 */
#include "features/notifications/alert_checker.h"

#include "features/notifications/notification_card.h"
#include "services/hub_json.h"

#include <QPointer>
#include <QtGlobal>
#include <algorithm>
#include <limits>

SystemCheckTimer::SystemCheckTimer() {
    m_clock.start();
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (m_due)
            m_due();
    });
}

void SystemCheckTimer::start(qint64 delayMs, std::function<void()> due) {
    m_due = std::move(due);
    // QTimer takes its delay as an int of milliseconds: a longer delay is cut to the largest int,
    // a negative one fires at once.
    m_timer.start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
}

// The interval is at least 1 ms, since 0 would stay 0 when doubled after a failure. m_waitMs
// starts from m_intervalMs, which must therefore stay declared before it.
AlertChecker::AlertChecker(ApiService& api, std::unique_ptr<CheckTimer> timer, qint64 intervalMs,
                           QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_timer(std::move(timer))
    , m_intervalMs(std::max<qint64>(1, intervalMs))
    , m_waitMs(m_intervalMs) {}

AlertChecker::~AlertChecker() {
    // The alarm's callback holds a bare `this`, so it must not fire after this point.
    m_timer->stop();
}

qint64 AlertChecker::intervalFromEnvironment() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue(kIntervalVariable, &ok);
    // "5" gives 5000; "0", "-3" and "abc" give kIntervalMs.
    return ok && seconds > 0 ? qint64(seconds) * 1000 : kIntervalMs;
}

void AlertChecker::start() {
    check();
}

void AlertChecker::startAfterInterval() {
    m_timer->start(m_intervalMs, [this] { check(); });
}

void AlertChecker::windowActivated() {
    // Before anything has been answered or taken, m_lastCheck is empty and activation does
    // nothing.
    if (!m_checking && m_lastCheck && m_timer->now() - *m_lastCheck >= m_intervalMs)
        check();
}

void AlertChecker::take(const QJsonArray& notifications, qint64 unreadCount) {
    // The result is dropped on purpose, so these entries are not reported later. The alarm that is
    // set stays as it is.
    record(notifications);
    m_recorded = true;
    m_lastCheck = m_timer->now();
    setUnreadCount(unreadCount);
}

QCoro::Task<> AlertChecker::check() {
    if (m_checking)
        co_return;
    m_checking = true;
    // A check may start ahead of its alarm, when the window is activated; the old alarm would then
    // be one too many.
    m_timer->stop();
    // The checker can be destroyed while the request is under way, so no member may be touched
    // after the wait until this pointer has been tested.
    const QPointer<AlertChecker> self(this);
    std::optional<QJsonObject> answer;
    try {
        answer = co_await m_api.get(QStringLiteral("/api/notifications"));
    } catch (...) {
        answer.reset(); // silent: the next check comes later
    }
    if (!self)
        co_return;
    m_checking = false;
    m_lastCheck = m_timer->now();
    // An answer without a list of notifications counts as a failed check.
    const std::optional<QJsonArray> list =
        answer ? HubJson::list(answer->value(QStringLiteral("notifications"))) : std::nullopt;
    if (list) {
        m_waitMs = m_intervalMs;
        // Read after the wait, as take() may have recorded a first list in the meantime.
        const bool first = !m_recorded;
        const QList<QJsonObject> fresh = record(*list);
        m_recorded = true;
        setUnreadCount(HubJson::integer(answer->value(QStringLiteral("unreadCount"))).value_or(0));
        if (!first && !fresh.isEmpty())
            emit arrived(fresh);
    } else {
        // From 60 s the waits grow to 120, 240 and 480 s, then stay at 600 s.
        m_waitMs = std::min(m_waitMs * 2, kLongestWaitMs);
    }
    m_timer->start(m_waitMs, [this] { check(); });
    emit checked(bool(list));
}

QList<QJsonObject> AlertChecker::record(const QJsonArray& notifications) {
    QList<QJsonObject> fresh;
    for (const QJsonValue& value : notifications) {
        const QJsonObject entry = value.toObject();
        const std::optional<qint64> id = NotificationCard::idOf(entry);
        // Ids are added only while unread and never taken out, so an entry that is read and later
        // marked unread again is not reported twice.
        if (!id || NotificationCard::isRead(entry) || m_seenUnread.contains(*id))
            continue;
        m_seenUnread.insert(*id);
        fresh.append(entry);
    }
    return fresh;
}

void AlertChecker::setUnreadCount(qint64 count) {
    count = std::max<qint64>(0, count);
    if (count == m_unreadCount)
        return;
    m_unreadCount = count;
    emit unreadCountChanged(count);
}
