#pragma once

#include "hub_store.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <deque>
#include <mutex>

// Failed sign-in attempts by key (an invite code, or a client's address). A key that fails
// kMaximumFailures times within kWindow is locked out for kLockout from its last failure; after
// that it starts afresh.
class SignInThrottle {
public:
    static constexpr int kMaximumFailures = 5;
    static constexpr std::chrono::seconds kWindow{60};
    static constexpr std::chrono::seconds kLockout{60};

    explicit SignInThrottle(HubClock clock)
        : m_clock(std::move(clock)) {}

    // Throws Refusal (429, `message`) while `key` is locked out.
    void check(const QString& key, const QString& message);
    void failed(const QString& key);
    void succeeded(const QString& key);

private:
    using TimePoint = std::chrono::system_clock::time_point;
    struct Attempts {
        std::deque<TimePoint> failures; // within the window, oldest first
        TimePoint lockedUntil;
    };
    // Drops what lies outside the window and a lock-out that has ended.
    static void expire(Attempts& attempts, TimePoint now);

    HubClock m_clock;
    std::mutex m_mutex;
    QHash<QString, Attempts> m_attempts;
};
