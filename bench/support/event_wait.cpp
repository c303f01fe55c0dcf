#include "event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the wait now and then, so that a timeout is seen while no event comes.
    QTimer heartbeat;
    heartbeat.start(20);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // No event loop runs the deletes that the program defers (its finished exchanges).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
