/*
 * Judges whether the network is quiet by which objects still exist. An event filter on the
 * application collects the children added to network managers, and idle() looks for living replies
 * among them and for exchanges newer than the serial noted at the start.
 */
#include "support/network_watch.h"

#include "services/hub_exchange.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

NetworkWatch::NetworkWatch()
    : m_lastExchange(HubExchange::lastSerial()) {
    QCoreApplication::instance()->installEventFilter(this);
}

NetworkWatch::~NetworkWatch() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool NetworkWatch::waitUntilIdle(int timeoutMs) {
    if (!QTest::qWaitFor([this] { return idle(); }, timeoutMs))
        return false;
    // Deleted children have become null pointers; dropping them keeps the list short for later
    // waits.
    m_children.removeAll(QPointer<QObject>());
    return true;
}

bool NetworkWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded && qobject_cast<QNetworkAccessManager*>(watched))
        m_children.append(static_cast<QChildEvent*>(event)->child());
    return false;
}

bool NetworkWatch::idle() const {
    if (HubExchange::anyAliveAfter(m_lastExchange))
        return false;
    for (const QPointer<QObject>& child : m_children) {
        // The type is tested only now, when the child is fully constructed. A deleted child gives
        // null and does not count.
        if (qobject_cast<QNetworkReply*>(child.data()))
            return false;
    }
    return true;
}
