#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

// A refusal that the hub answers with `status` and {"error": message}, and with Retry-After
// when the request may work again later. Handlers throw it; the routing layer turns it into the
// answer.
class Refusal : public std::runtime_error {
public:
    Refusal(int status, const QString& message,
            std::optional<std::chrono::seconds> retryAfter = std::nullopt)
        : std::runtime_error(message.toStdString())
        , m_status(status)
        , m_message(message)
        , m_retryAfter(retryAfter) {}

    [[nodiscard]] int status() const noexcept { return m_status; }
    [[nodiscard]] const QString& message() const noexcept { return m_message; }
    [[nodiscard]] std::optional<std::chrono::seconds> retryAfter() const noexcept {
        return m_retryAfter;
    }

private:
    int m_status;
    QString m_message;
    std::optional<std::chrono::seconds> m_retryAfter;
};

// The answer to a write that found no room on the hub's disk.
[[nodiscard]] inline Refusal diskFull() {
    return Refusal(507, QStringLiteral("The hub's disk is full"));
}
