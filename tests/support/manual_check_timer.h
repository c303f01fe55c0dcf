#pragma once

#include "features/notifications/alert_checker.h"

#include <functional>
#include <optional>
#include <utility>

// A checker's time that moves only when the test moves it.
class ManualCheckTimer final : public CheckTimer {
public:
    [[nodiscard]] qint64 now() const override { return m_now; }
    void start(qint64 delayMs, std::function<void()> due) override {
        m_delay = delayMs;
        m_dueAt = m_now + delayMs;
        m_due = std::move(due);
    }
    void stop() override { m_dueAt.reset(); }

    // The delay of the alarm that is set, if one is.
    [[nodiscard]] std::optional<qint64> armed() const {
        return m_dueAt ? std::optional(m_delay) : std::nullopt;
    }
    // Moves the clock on by `ms`; an alarm that falls due goes off.
    void advance(qint64 ms) {
        m_now += ms;
        if (!m_dueAt || *m_dueAt > m_now)
            return;
        m_dueAt.reset();
        const std::function<void()> due = std::exchange(m_due, nullptr);
        due();
    }

private:
    qint64 m_now = 0;
    qint64 m_delay = 0;
    std::optional<qint64> m_dueAt;
    std::function<void()> m_due;
};
