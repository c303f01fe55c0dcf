#pragma once

#include "services/api_service.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The time as the checker sees it: a clock and one alarm. Tests move both by hand.
class CheckTimer {
public:
    virtual ~CheckTimer() = default;
    // Milliseconds on a clock that only moves forward.
    [[nodiscard]] virtual qint64 now() const = 0;
    // Runs `due` once, `delayMs` from now, in place of an alarm that is set.
    virtual void start(qint64 delayMs, std::function<void()> due) = 0;
    virtual void stop() = 0;
};

// The system's clock and a single-shot QTimer.
class SystemCheckTimer final : public CheckTimer {
public:
    SystemCheckTimer();

    [[nodiscard]] qint64 now() const override { return m_clock.elapsed(); }
    void start(qint64 delayMs, std::function<void()> due) override;
    void stop() override { m_timer.stop(); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::function<void()> m_due;
};

// Asks the hub for the member's notifications while they are signed in: at once when started
// (or an interval later), then an interval after each answer, and at once when the window becomes
// active after an interval without a check. One check at a time. A failed check is silent and waits
// twice as long as the wait before it, up to kLongestWaitMs; an answer brings the interval back.
//
// It keeps the hub's unread count, and the ids that it has seen unread: a check that finds
// unread entries with other ids reports them as arrived. The first answer only records what is
// unread already. Lists that the Alerts page loads count as answers too, but report nothing.
class AlertChecker : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kIntervalMs = 60'000;
    static constexpr qint64 kLongestWaitMs = 600'000;
    // The development setting that shortens the interval, in whole seconds.
    static constexpr const char* kIntervalVariable = "TARNEL_ALERT_CHECK_SECONDS";

    AlertChecker(ApiService& api, std::unique_ptr<CheckTimer> timer,
                 qint64 intervalMs = kIntervalMs, QObject* parent = nullptr);
    ~AlertChecker() override;

    // kIntervalMs, or the seconds that TARNEL_ALERT_CHECK_SECONDS gives (a whole number from 1).
    [[nodiscard]] static qint64 intervalFromEnvironment();

    // The first check, at once.
    void start();
    // The first check an interval from now, when the first list comes another way (take()).
    void startAfterInterval();
    // The window became active: a check at once when none has ended for an interval.
    void windowActivated();
    // A list that the hub sent another way (the Alerts page's loads): its count stands and its
    // unread entries count as seen.
    void take(const QJsonArray& notifications, qint64 unreadCount);

    [[nodiscard]] qint64 unreadCount() const { return m_unreadCount; }
    [[nodiscard]] bool isChecking() const { return m_checking; }
    [[nodiscard]] qint64 intervalMs() const { return m_intervalMs; }

signals:
    void unreadCountChanged(qint64 count);
    // Unread entries whose ids were not seen unread before, in the hub's order (newest first).
    void arrived(const QList<QJsonObject>& entries);
    // A check ended; `answered` is false when it failed.
    void checked(bool answered);

private:
    QCoro::Task<> check();
    // The unread entries of `notifications` not seen before; records them as seen.
    QList<QJsonObject> record(const QJsonArray& notifications);
    void setUnreadCount(qint64 count);

    ApiService& m_api;
    std::unique_ptr<CheckTimer> m_timer;
    const qint64 m_intervalMs;
    qint64 m_waitMs;
    bool m_checking = false;
    std::optional<qint64> m_lastCheck; // when a check last ended, answered or not
    bool m_recorded = false;           // the first answer came
    QSet<qint64> m_seenUnread;
    qint64 m_unreadCount = 0;
};
