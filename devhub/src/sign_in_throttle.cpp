/*
 * Remembers recent failures per key in one table under a mutex and refuses a key while its
 * lock-out lasts. Calling check records nothing, so the caller has to report each outcome through
 * failed or succeeded. Old entries are trimmed by expire when a key is touched, not by a timer.
 */
#include "sign_in_throttle.h"

#include "refusal.h"

namespace {

// Beyond this many keys, those with nothing left to remember are forgotten.
constexpr qsizetype kKeysKept = 10'000;

} // namespace

void SignInThrottle::check(const QString& key, const QString& message) {
    const TimePoint now = m_clock();
    std::scoped_lock lock(m_mutex);
    const auto found = m_attempts.find(key);
    if (found == m_attempts.end())
        return;
    expire(*found, now);
    if (found->lockedUntil > now) {
        // Rounded up, so 0.2 seconds left is reported as 1, never as 0.
        const auto left = std::chrono::ceil<std::chrono::seconds>(found->lockedUntil - now);
        throw Refusal(429, message, left);
    }
}

void SignInThrottle::failed(const QString& key) {
    const TimePoint now = m_clock();
    std::scoped_lock lock(m_mutex);
    if (m_attempts.size() >= kKeysKept) {
        for (auto it = m_attempts.begin(); it != m_attempts.end();) {
            expire(*it, now);
            // Erasing returns the next entry, so the iterator advances exactly once either way.
            it = it->failures.empty() && it->lockedUntil <= now ? m_attempts.erase(it) : ++it;
        }
    }
    Attempts& attempts = m_attempts[key];
    expire(attempts, now);
    attempts.failures.push_back(now);
    // Failures at 0, 10, 20, 30 and 40 seconds lock the key until 100.
    if (static_cast<int>(attempts.failures.size()) >= kMaximumFailures)
        attempts.lockedUntil = now + kLockout;
}

void SignInThrottle::succeeded(const QString& key) {
    std::scoped_lock lock(m_mutex);
    m_attempts.remove(key);
}

void SignInThrottle::expire(Attempts& attempts, TimePoint now) {
    // A default TimePoint means no lock-out; without that test, every call would wipe the failures
    // being counted.
    if (attempts.lockedUntil != TimePoint{} && attempts.lockedUntil <= now) {
        attempts.failures.clear();
        attempts.lockedUntil = TimePoint{};
    }
    while (!attempts.failures.empty() && attempts.failures.front() <= now - kWindow)
        attempts.failures.pop_front();
}
