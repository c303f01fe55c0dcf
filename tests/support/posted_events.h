#pragma once

#include <QCoreApplication>
#include <QTest>
#include <memory>

// The sentinel of what travels inside the process as posted events (queued calls, zero timers):
// posts a call to the application that posts itself again, `rounds` times, and runs the event
// loop until the last one has run. What was posted before it has been delivered by then, and
// what that posted in turn, `rounds` deep; what has not happened by then was not on its way.
[[nodiscard]] inline bool deliverPostedEvents(int rounds = 2) {
    struct Round {
        std::shared_ptr<int> left;
        void operator()() const {
            if (--*left > 0)
                QMetaObject::invokeMethod(QCoreApplication::instance(), *this,
                                          Qt::QueuedConnection);
        }
    };
    const auto left = std::make_shared<int>(rounds);
    QMetaObject::invokeMethod(QCoreApplication::instance(), Round{left}, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *left == 0; });
}
