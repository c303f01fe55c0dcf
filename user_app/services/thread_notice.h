#pragma once

#include <QObject>

// Lives on the thread that waits: work on another thread emits done() (and whatever it connects
// to this object as the context), which reaches the waiting coroutine on its own thread.
// QThread::finished itself is not awaited: its private tag argument reaches an awaited signal's
// handler as a reference to nothing.
class ThreadNotice final : public QObject {
    Q_OBJECT

signals:
    void done();
};
