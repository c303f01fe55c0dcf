#pragma once

#include <QElapsedTimer>
#include <QTimer>

// Milliseconds since `clock` started.
[[nodiscard]] inline double elapsedMs(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// How long the window's thread goes without turning its event loop (and so without painting):
// a timer of 1 ms that keeps the longest time between two of its ticks.
class StallWatch {
public:
    StallWatch() {
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] {
            m_longestMs = std::max(m_longestMs, elapsedMs(m_sinceTick));
            m_sinceTick.start();
        });
    }

    void start() {
        m_sinceTick.start();
        m_ticker.start(1);
    }
    void stop() { m_ticker.stop(); }
    [[nodiscard]] double longestMs() const { return m_longestMs; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0;
};
