/*
 * Notes the last exchange serial at construction, then polls until no exchange made after it is
 * alive.
 */
#include "support/network_watch.h"

#include "services/hub_exchange.h"

#include <QTest>

NetworkWatch::NetworkWatch()
    : m_lastExchange(HubExchange::lastSerial()) {}

bool NetworkWatch::waitUntilIdle(int timeoutMs) {
    return QTest::qWaitFor([this] { return !HubExchange::anyAliveAfter(m_lastExchange); },
                           timeoutMs);
}
