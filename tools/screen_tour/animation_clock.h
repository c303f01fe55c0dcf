#pragma once

#include <QAnimationDriver>
#include <QVariantAnimation>

// The animations' time, moved only by step(): every animation of the process runs on it, so that
// a photograph taken after the same steps shows every animation at the same frame, whatever the
// machine's load. Timers and the network keep the wall clock.
class AnimationClock : public QAnimationDriver {
    Q_OBJECT

public:
    static constexpr int kFrameMs = 16;

    // Installs itself as the driver of the calling thread's animations.
    AnimationClock();
    ~AnimationClock() override;

    // Moves the animations' time on by `ms`, a frame at a time, delivering what each frame posts
    // (layouts, repaints, queued calls) but no timer and no network event: nothing from outside
    // changes the screen meanwhile.
    void step(int ms);

    [[nodiscard]] qint64 elapsed() const override;

protected:
    void start() override;

private:
    qint64 m_now = 0;
    qint64 m_startedAt = 0;
    // Runs for ever, so that the driver never stops: a driver that starts again takes its start
    // from the wall clock, which would shift the next frame by a millisecond now and then.
    QVariantAnimation m_keepRunning;
};
