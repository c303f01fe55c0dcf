#pragma once

#include <QtGlobal>

// Follows the hub exchanges of the process. The client deletes an exchange only once it has
// handled the answer, so a test that shows an answer changes nothing, or is followed by no
// request, waits until none is left.
class NetworkWatch {
public:
    NetworkWatch();

    // Runs the event loop until every exchange made since the watch began is deleted, or
    // `timeoutMs` has passed.
    [[nodiscard]] bool waitUntilIdle(int timeoutMs = 5000);

private:
    // The last exchange made before the watch began.
    quint64 m_lastExchange;
};
