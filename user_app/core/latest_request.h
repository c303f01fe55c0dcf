#pragma once

#include <QtGlobal>

// "The newest request wins" for requests that overlap and are never cancelled: each start()
// hands out a ticket, and only the newest ticket is current, so that an overtaken answer is
// dropped. supersede() makes every ticket so far stale, for an event that ends them all (a
// choice of the user, the screen left).
class LatestRequest {
public:
    using Ticket = quint64;

    // A new ticket, which makes every earlier one stale.
    [[nodiscard]] Ticket start() { return ++m_latest; }
    // Makes every ticket handed out so far stale.
    void supersede() { ++m_latest; }
    // Whether `ticket` is still the newest.
    [[nodiscard]] bool isCurrent(Ticket ticket) const { return ticket == m_latest; }

private:
    Ticket m_latest = 0;
};
