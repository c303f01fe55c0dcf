#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

// Follows the hub exchanges and the replies of every network access manager of the process. The
// client deletes an exchange or a reply (or its manager) only once it has handled the answer, so a
// test that shows an answer changes nothing, or is followed by no request, waits until none is
// left.
class NetworkWatch : public QObject {
public:
    NetworkWatch();
    ~NetworkWatch() override;
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;

    // Runs the event loop until every exchange and reply made since the watch began is deleted, or
    // `timeoutMs` has passed.
    [[nodiscard]] bool waitUntilIdle(int timeoutMs = 5000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool idle() const;

    // Every child a manager was given: a reply is still being made when it is added.
    QList<QPointer<QObject>> m_children;
    // The last exchange made before the watch began.
    quint64 m_lastExchange;
};
