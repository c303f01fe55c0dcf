#include "animation_clock.h"

#include <QCoreApplication>
#include <stdexcept>

AnimationClock::AnimationClock() {
    install();
    m_keepRunning.setStartValue(0.0);
    m_keepRunning.setEndValue(1.0);
    m_keepRunning.setDuration(1000);
    m_keepRunning.setLoopCount(-1);
    m_keepRunning.start();
    // The animation system takes a running animation on, and starts its driver, in queued calls.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    if (!isRunning())
        throw std::runtime_error("the animation clock did not start");
}

AnimationClock::~AnimationClock() {
    m_keepRunning.stop();
    uninstall();
}

void AnimationClock::start() {
    m_startedAt = m_now;
    QAnimationDriver::start();
}

qint64 AnimationClock::elapsed() const {
    return m_now - m_startedAt;
}

void AnimationClock::step(int ms) {
    for (int done = 0; done < ms; done += kFrameMs) {
        // Animations started by what was posted join before the frame, not a frame late.
        QCoreApplication::sendPostedEvents();
        m_now += kFrameMs;
        advance();
    }
    QCoreApplication::sendPostedEvents();
}
