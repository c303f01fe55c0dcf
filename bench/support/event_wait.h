#pragma once

#include <functional>

// Turns the event loop until `done` holds or `timeoutMs` has passed; true when it holds. Unlike
// QTest::qWaitFor, which sleeps up to 10 ms between its turns, it waits for the next event, so
// that work spread over many turns (a large answer read a piece at a time) is timed as the
// program's own event loop would run it.
[[nodiscard]] bool waitUntil(const std::function<bool()>& done, int timeoutMs);
